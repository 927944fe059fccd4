/*
 * Serves the gateway's administrative routes: a health check, a read of the mailbox rows through a
 * database function, a release catalog file, and test hooks. handle dispatches by path. Test hook
 * routes need hooks to be enabled and the POST method, and then go to testHook. testHook either
 * changes the shared TestHooks state held by the context or calls a function of schema
 * trevando_test through the RpcService. The mailbox and the RPC calls all run with DbRole::Service
 * and the same service-role claims.
 */
#include "admin_service.h"

#include "rpc_service.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// Claims sent with every database and RPC call made here, always together with DbRole::Service.
constexpr auto kServiceClaims = R"({"role":"service_role"})";
// A catalog file larger than 64 KiB is refused rather than read.
constexpr qint64 kMaxCatalogBytes = 65'536;

// Builds every error body here as {"message": text}.
GatewayResponse message(int status, const QString& text) {
    return GatewayResponse::json(status, QJsonObject{{QLatin1String("message"), text}});
}

} // namespace

// Only references are stored, so the context and the RPC service must outlive this object.
AdminService::AdminService(GatewayContext& context, RpcService& rpc)
    : m_context(context)
    , m_rpc(rpc) {}

GatewayResponse AdminService::releaseCatalog() const {
    QFile file(QDir(m_context.config().dataDir).filePath(QStringLiteral("releases/windows.json")));
    // An oversized file gets the same 404 as a missing or unreadable one.
    if (file.size() > kMaxCatalogBytes || !file.open(QIODevice::ReadOnly))
        return message(404, QStringLiteral("No release catalog"));
    // The file's bytes are sent as they are, without being parsed as JSON.
    return GatewayResponse::jsonText(200, file.readAll());
}

// Takes the request by value so it can be moved into testHook. The mailbox route accepts only GET;
// any other method on it falls through to the final 404.
QCoro::Task<GatewayResponse> AdminService::handle(GatewayRequest request) {
    if (request.path == QLatin1String("/health"))
        co_return GatewayResponse::jsonText(200, R"({"status":"ok"})");
    if (request.path == QLatin1String("/mailbox/v1/messages") && request.method == "GET")
        co_return co_await mailbox(request);
    if (request.path.startsWith(QLatin1String("/test/v1/"))) {
        if (!m_context.hooks().enabled())
            co_return message(404, QStringLiteral("Test hooks are disabled"));
        if (request.method != "POST")
            co_return message(405, QStringLiteral("Use POST"));
        // Drops the nine characters of "/test/v1/", so "/test/v1/call/seed" gives the hook
        // "call/seed".
        const QString hook = request.path.mid(9);
        co_return co_await testHook(std::move(request), hook);
    }
    co_return message(404, QStringLiteral("Not found"));
}

QCoro::Task<GatewayResponse> AdminService::mailbox(const GatewayRequest& request) {
    // An empty or missing "to" leaves address unset.
    const QString to = request.queryValue(QStringLiteral("to")).trimmed();
    bool limitOk = false;
    // The limit is 50 when it is missing or not an integer. Zero or negative values are passed to
    // the database unchanged.
    int limit = request.queryValue(QStringLiteral("limit")).toInt(&limitOk);
    if (!limitOk)
        limit = 50;
    std::optional<QByteArray> address;
    if (!to.isEmpty())
        address = to.toUtf8();
    // Aggregates the rows of ardisto.mailbox into one JSON array text, newest id first, with UTC
    // timestamps carrying microseconds. coalesce gives '[]' when there are no rows.
    const PgResult result = co_await DbTransaction::run(
        m_context.pool(), DbRole::Service, kServiceClaims,
        "SELECT coalesce(json_agg(json_build_object('id', m.id, 'to', m.to_email, 'kind', m.kind, 'subject',"
        " m.subject, 'body', m.body, 'link', m.link, 'code', m.code, 'created_at', to_char(m.created_at AT "
        "TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"'))"
        " ORDER BY m.id DESC), '[]'::json)::text FROM ardisto.mailbox($1, $2::integer) m",
        pgParams(address, QByteArray::number(limit)));
    // Database failures surface as 503 with the database's own message.
    if (!result.ok())
        co_return message(503, QStringLiteral("The mailbox cannot be read: %1").arg(result.message()));
    co_return GatewayResponse::jsonText(200, result.value(0, 0));
}

QCoro::Task<GatewayResponse> AdminService::testHook(GatewayRequest request, QString hook) {
    QJsonParseError parseError;
    // An empty or whitespace-only body counts as {}. Any body that is not a JSON object is
    // rejected with 400.
    const QByteArray text = request.body.trimmed().isEmpty() ? QByteArray("{}") : request.body.trimmed();
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        co_return message(400, QStringLiteral("The body must be a JSON object"));
    const QJsonObject body = document.object();
    TestHooks& hooks = m_context.hooks();

    if (hook == QLatin1String("runtime-config")) {
        // A missing mode reads as an empty string and is then judged by isRuntimeConfigMode.
        const QString mode = body.value(QLatin1String("mode")).toString();
        if (!TestHooks::isRuntimeConfigMode(mode))
            co_return message(400, QStringLiteral("Unknown mode"));
        hooks.setRuntimeConfigMode(mode);
        co_return GatewayResponse::json(200, QJsonObject{{QLatin1String("mode"), mode}});
    }
    if (hook == QLatin1String("rpc-fault")) {
        const QString function = body.value(QLatin1String("function")).toString();
        const QString kind = body.value(QLatin1String("fault")).toString();
        // The count is 1 when absent or not a number.
        const int count = body.value(QLatin1String("count")).toInt(1);
        TestHooks::Fault fault;
        if (kind == QLatin1String("drop_response_after_commit"))
            fault.kind = TestHooks::FaultKind::DropResponseAfterCommit;
        else if (kind == QLatin1String("fail_before"))
            fault.kind = TestHooks::FaultKind::FailBefore;
        else if (kind == QLatin1String("delay_ms"))
            fault.kind = TestHooks::FaultKind::Delay;
        else
            co_return message(400, QStringLiteral("Unknown fault"));
        // The fault kind is checked before the function name, so a request with an unknown fault
        // and no function gets "Unknown fault". The delay is clamped, so 200000 becomes 120000 and
        // -5 becomes 0.
        fault.delayMs = std::clamp(body.value(QLatin1String("delay_ms")).toInt(0), 0, 120'000);
        if (function.isEmpty())
            co_return message(400, QStringLiteral("Name the function"));
        hooks.setRpcFault(function, fault, count);
        co_return GatewayResponse::json(
            200, QJsonObject{{QLatin1String("function"), function}, {QLatin1String("count"), count}});
    }
    if (hook == QLatin1String("auth")) {
        // A number sets an override, clamped to 1..86400 seconds, and null clears it. An absent
        // field or one of another type leaves the setting unchanged. The reply reports the
        // effective values taken from the context.
        const QJsonValue seconds = body.value(QLatin1String("access_token_seconds"));
        const QJsonValue autoconfirm = body.value(QLatin1String("autoconfirm"));
        if (seconds.isDouble())
            hooks.setAccessTokenSeconds(std::clamp(seconds.toInt(), 1, 86'400));
        else if (seconds.isNull())
            hooks.setAccessTokenSeconds(std::nullopt);
        if (autoconfirm.isBool())
            hooks.setAutoconfirm(autoconfirm.toBool());
        else if (autoconfirm.isNull())
            hooks.setAutoconfirm(std::nullopt);
        co_return GatewayResponse::json(
            200, QJsonObject{{QLatin1String("access_token_seconds"), m_context.accessTokenSeconds()},
                             {QLatin1String("autoconfirm"), m_context.autoconfirm()}});
    }
    if (hook == QLatin1String("geocoder")) {
        TestHooks::GeocoderFault fault;
        fault.mode = body.value(QLatin1String("mode")).toString();
        // An absent delay keeps GeocoderFault's default. Unlike rpc-fault, a delay outside
        // 0..60000 is rejected rather than clamped.
        fault.delayMs = body.value(QLatin1String("delay_ms")).toInt(fault.delayMs);
        if (!TestHooks::isGeocoderMode(fault.mode) || fault.delayMs < 0 || fault.delayMs > 60000)
            co_return message(400, QStringLiteral("Unknown geocoder mode or delay out of range"));
        hooks.setGeocoderFault(fault);
        co_return GatewayResponse::jsonText(200, "{}");
    }
    if (hook == QLatin1String("reset")) {
        // Returns every hook to its starting state, with the runtime config mode set to "normal".
        hooks.setGeocoderFault({});
        hooks.setRuntimeConfigMode(QStringLiteral("normal"));
        hooks.clearRpcFaults();
        hooks.setAccessTokenSeconds(std::nullopt);
        hooks.setAutoconfirm(std::nullopt);
        co_return GatewayResponse::jsonText(200, "{}");
    }
    if (hook == QLatin1String("clock")) {
        const QJsonValue at = body.value(QLatin1String("frozen_at"));
        // An absent frozen_at is an undefined value, which is neither null nor a string, so it is
        // rejected too.
        if (!at.isNull() && !at.isString())
            co_return message(400, QStringLiteral("frozen_at must be a timestamp or null"));
        RpcService::Call call;
        call.schema = QStringLiteral("trevando_test");
        call.function = QStringLiteral("freeze_clock");
        call.role = DbRole::Service;
        call.claims = kServiceClaims;
        call.body = QJsonDocument(QJsonObject{{QLatin1String("p_at"), at}}).toJson(QJsonDocument::Compact);
        co_return co_await m_rpc.invoke(std::move(call));
    }
    // Matches "call/" plus a lowercase identifier of 1 to 63 characters. "call/seed_users" calls
    // seed_users, while "call/Seed" falls through to the 404. The expression is compiled once,
    // since it is static.
    static const QRegularExpression functionName(QStringLiteral("^call/([a-z_][a-z0-9_]{0,62})$"));
    const QRegularExpressionMatch called = functionName.match(hook);
    if (called.hasMatch()) {
        // The development helpers of schema trevando_test, with named arguments as for the RPC endpoint.
        RpcService::Call call;
        call.schema = QStringLiteral("trevando_test");
        call.function = called.captured(1);
        call.role = DbRole::Service;
        call.claims = kServiceClaims;
        // The trimmed body text is forwarded as is, or "{}" when the body was empty.
        call.body = text;
        co_return co_await m_rpc.invoke(std::move(call));
    }
    co_return message(404, QStringLiteral("Unknown test hook"));
}
