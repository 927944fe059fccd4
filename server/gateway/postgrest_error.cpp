/*
 * Turns database outcomes and token failures into JSON error responses with the PostgREST fields
 * code, details, hint and message. fromResult handles the pool's own eight-character codes first
 * and sends every SQLSTATE through statusFor. statusFor checks exact codes before whole classes,
 * and classes before the fallback of 400. make builds every body and adds a Proxy-Status header
 * that names the code.
 */
#include "postgrest_error.h"

#include <QJsonObject>

namespace PostgrestError {

int statusFor(const QByteArray& sqlState, bool authenticated) {
    const QByteArray s = sqlState;
    // Anything that is not a five-character SQLSTATE, such as "PGRST003", maps to 500 here;
    // fromResult catches those codes before calling this.
    if (s.size() != 5)
        return 500;
    const QByteArray cls = s.left(2);
    if (cls == "PT") {
        bool ok = false;
        // "PT" codes carry the HTTP status in their last three characters, e.g. "PT404" gives 404,
        // while "PT999" or "PTabc" gives 500.
        const int status = s.mid(2).toInt(&ok);
        return ok && status >= 100 && status <= 599 ? status : 500;
    }
    if (s == "42501")
        return authenticated ? 403 : 401;
    if (s == "P0001")
        return 400;
    if (s == "23503" || s == "23505")
        return 409;
    if (s == "25006")
        return 405;
    if (s == "42883" || s == "42P01")
        return 404;
    if (s == "42P17" || s == "53400" || s == "21000")
        return 500;
    // This exact code has to be checked before the class test below, where class 57 would give
    // 500; here it gives 503.
    if (s == "57P01")
        return 503;
    if (cls == "08" || cls == "53")
        return 503;
    if (cls == "0L" || cls == "0P" || cls == "28")
        return 403;
    if (cls == "09" || cls == "25" || cls == "2D" || cls == "38" || cls == "39" || cls == "3B" ||
        cls == "40" || cls == "54" || cls == "55" || cls == "57" || cls == "58" || cls == "F0" ||
        cls == "HV" || cls == "P0" || cls == "XX")
        return 500;
    return 400;
}

GatewayResponse make(int status, const QString& code, const QString& message, const QJsonValue& details,
                     const QJsonValue& hint) {
    // An undefined details or hint becomes JSON null, so all four keys are always present in the
    // body.
    const QJsonObject body{{QLatin1String("code"), code},
                           {QLatin1String("details"), details.isUndefined() ? QJsonValue() : details},
                           {QLatin1String("hint"), hint.isUndefined() ? QJsonValue() : hint},
                           {QLatin1String("message"), message}};
    GatewayResponse response = GatewayResponse::json(status, body);
    response.setHeader("Proxy-Status", "PostgREST; error=" + code.toUtf8());
    return response;
}

GatewayResponse fromResult(const PgResult& result, bool authenticated) {
    const QByteArray state = result.sqlState();
    // Pool failures get fixed statuses and messages: 504 for a wait that timed out, 503 when no
    // connection could be opened.
    if (state == "PGRST003")
        return make(504, QStringLiteral("PGRST003"),
                    QStringLiteral("Timed out acquiring connection from connection pool."));
    if (state == "PGRST000")
        return make(503, QStringLiteral("PGRST000"),
                    QStringLiteral("Database connection error. Retrying the connection."));
    // Empty detail and hint strings are sent as null, not as "".
    const auto optional = [](const QString& text) -> QJsonValue {
        return text.isEmpty() ? QJsonValue() : text;
    };
    return make(statusFor(state, authenticated), QString::fromLatin1(state), result.message(),
                optional(result.detail()), optional(result.hint()));
}

GatewayResponse badToken(bool expired) {
    GatewayResponse response =
        expired ? make(401, QStringLiteral("PGRST303"), QStringLiteral("JWT expired"))
                : make(401, QStringLiteral("PGRST301"), QStringLiteral("No suitable key or wrong key type"));
    // The WWW-Authenticate header repeats the body's message as a Bearer invalid_token challenge.
    response.setHeader(
        "WWW-Authenticate",
        expired ? R"(Bearer error="invalid_token", error_description="JWT expired")"
                : R"(Bearer error="invalid_token", error_description="No suitable key or wrong key type")");
    return response;
}

} // namespace PostgrestError
