/*
 * Answers the two named functions under /functions/v1/, and a JSON 404 for any other name. handle
 * checks the method for each name and dispatches. runtimeConfig builds the public URL and keys
 * from the context's config and secrets, altered by a mode the hooks choose when they are enabled.
 * limitedInvitation checks the caller and the body, then hands the work to one database function
 * run as the service role, and relays its status and JSON text.
 */
#include "functions_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <chrono>
#include <qcoro/qcorotimer.h>

namespace {

// The errors of these functions are an object with one error field, e.g.
// {"error":"internal_error"}.
GatewayResponse functionError(int status, const QString& message) {
    return GatewayResponse::json(status, QJsonObject{{QLatin1String("error"), message}});
}

} // namespace

FunctionsService::FunctionsService(GatewayContext& context)
    : m_context(context) {}

QCoro::Task<GatewayResponse> FunctionsService::handle(GatewayRequest request, QString name) {
    // HEAD is accepted along with GET and POST, and any other method gets 405 before the
    // configuration is built.
    if (name == QLatin1String("zennara-runtime-config")) {
        if (request.method != "GET" && request.method != "POST" && request.method != "HEAD")
            co_return functionError(405, QStringLiteral("method_not_allowed"));
        co_return co_await runtimeConfig();
    }
    if (name == QLatin1String("pendrix-limited-invitation")) {
        if (request.method != "POST")
            co_return functionError(405, QStringLiteral("method_not_allowed"));
        co_return co_await limitedInvitation(std::move(request));
    }
    co_return GatewayResponse::json(
        404, QJsonObject{{QLatin1String("code"), QLatin1String("NOT_FOUND")},
                         {QLatin1String("message"), QLatin1String("Requested function was not found")}});
}

QCoro::Task<GatewayResponse> FunctionsService::runtimeConfig() {
    // With hooks off the mode is normal, which matches none of the branches below, so the
    // unaltered values are sent.
    const QString mode =
        m_context.hooks().enabled() ? m_context.hooks().runtimeConfigMode() : QStringLiteral("normal");
    const GatewayConfig& config = m_context.config();
    QJsonValue url = config.publicUrl;
    QJsonValue publishable = QString::fromUtf8(m_context.secrets().publishableKey);
    QJsonValue anon = QString::fromUtf8(m_context.secrets().anonKey);

    // The modes that answer with a status or a body other than the object return at once, and the
    // values read above go unused.
    if (mode == QLatin1String("status_500"))
        co_return functionError(500, QStringLiteral("internal_error"));
    if (mode == QLatin1String("status_204"))
        co_return GatewayResponse::empty(204);
    if (mode == QLatin1String("json_array"))
        co_return GatewayResponse::jsonText(200, "[]");
    if (mode == QLatin1String("not_json")) {
        GatewayResponse response = GatewayResponse::empty(200);
        response.setHeader("Content-Type", "text/plain; charset=utf-8");
        response.body = "runtime configuration";
        co_return response;
    }
    // This mode only postpones the answer: after 13 seconds the usual values are still sent.
    if (mode == QLatin1String("delay"))
        co_await QCoro::sleepFor(std::chrono::seconds(13));
    if (mode == QLatin1String("url_trailing_slash"))
        url = QString(config.publicUrl + QLatin1Char('/'));
    if (mode == QLatin1String("url_double_slash"))
        url = QString(config.publicUrl + QLatin1String("//"));
    if (mode == QLatin1String("url_case"))
        url = config.publicUrl.toUpper();
    if (mode == QLatin1String("publishable_null"))
        publishable = QJsonValue();
    // The key keeps its prefix but ends in 9 random alphanumerics.
    if (mode == QLatin1String("short_key"))
        publishable = QString(QStringLiteral("sb_publishable_") +
                              QString::fromLatin1(GatewaySecrets::randomAlphanumeric(9)));
    if (mode == QLatin1String("service_role_key")) {
        // Signed with a throw-away key: it has the shape of a service-role key and opens nothing.
        publishable = QJsonValue();
        // The token expires 3600 seconds after m_context.now(), and the publishable key is sent as
        // JSON null beside it.
        anon =
            QString::fromUtf8(Jwt::sign(QJsonObject{{QLatin1String("role"), QLatin1String("service_role")},
                                                    {QLatin1String("iss"), QLatin1String("trevando-local")},
                                                    {QLatin1String("exp"), double(m_context.now() + 3600)}},
                                        GatewaySecrets::randomBytes(32)));
    }
    co_return GatewayResponse::json(
        200, QJsonObject{{QLatin1String("config"),
                          QJsonObject{{QLatin1String("SUPABASE_URL"), url},
                                      {QLatin1String("SUPABASE_PUBLISHABLE_KEY"), publishable},
                                      {QLatin1String("SUPABASE_ANON_KEY"), anon}}}});
}

QCoro::Task<GatewayResponse> FunctionsService::limitedInvitation(GatewayRequest request) {
    // Only a signed-in user is served, and bearerMissing picks between the two 401 messages.
    const Caller caller = m_context.resolveCaller(request);
    if (caller.kind != Caller::Kind::User)
        co_return GatewayResponse::json(
            401, QJsonObject{{QLatin1String("code"), 401},
                             {QLatin1String("message"), caller.bearerMissing
                                                            ? QLatin1String("Missing authorization header")
                                                            : QLatin1String("Invalid JWT")}});
    // A body that is not a JSON object gives an empty object here, so every field below reads as
    // an empty string and the check ends in 400.
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    const QJsonObject body = document.object();
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    // The send id must be a lowercase version 4 UUID (a 4 opens the third group, 8, 9, a or b the
    // fourth), while the other two ids match hex of either case.
    static const QRegularExpression v4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const QString workspace = body.value(QLatin1String("workspace_id")).toString();
    const QString invitation = body.value(QLatin1String("entity_id")).toString();
    const QString sendId = body.value(QLatin1String("send_id")).toString();
    if (!document.isObject() || body.value(QLatin1String("kind")).toString() != QLatin1String("invite") ||
        body.value(QLatin1String("purpose")).toString() != QLatin1String("invitation") ||
        !uuid.match(workspace).hasMatch() || !uuid.match(invitation).hasMatch() ||
        !v4.match(sendId).hasMatch())
        co_return functionError(400, QStringLiteral("invalid_request"));

    // The user id comes from the resolved caller, never from the body, and goes first beside the
    // three checked ids.
    const PgResult result = co_await DbTransaction::run(
        m_context.pool(), DbRole::Service, R"({"role":"service_role"})",
        "SELECT o_status, o_answer::text FROM ardisto.invitation_send($1::uuid, $2::uuid, $3::uuid, "
        "$4::uuid)",
        pgParams(caller.userId.toUtf8(), workspace.toUtf8(), invitation.toUtf8(), sendId.toUtf8()));
    // A database error, or any row count other than one, is answered as a 500 with no detail.
    if (!result.ok() || result.rows() != 1)
        co_return functionError(500, QStringLiteral("internal_error"));
    const int status = result.value(0, 0).toInt();
    // The database's JSON text is sent as it is, with its status when that lies from 200 to 599,
    // so 700 or 0 becomes 500.
    co_return GatewayResponse::jsonText(status >= 200 && status < 600 ? status : 500, result.value(0, 1));
}
