/*
 * Holds what the services share and answers two questions for each request: does it carry a client
 * key, and whose identity does its bearer token stand for. Settings come from the config unless
 * test hooks are enabled and override them. Keys are checked by constant-time comparison against
 * the two public keys in the secrets, and user tokens are verified with the JWT secret.
 */
#include "gateway_context.h"

#include <QDateTime>
#include <QRegularExpression>

// m_pool and m_hooks are built from m_config, which is declared before them and so is already
// moved in.
GatewayContext::GatewayContext(GatewayConfig config, GatewaySecrets secrets, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_secrets(std::move(secrets))
    , m_pool(m_config.databaseConninfo, m_config.poolSize)
    , m_hooks(m_config.testHooks) {}

qint64 GatewayContext::now() const {
    return QDateTime::currentSecsSinceEpoch();
}

int GatewayContext::accessTokenSeconds() const {
    // A hook value replaces the configured one only while hooks are enabled and the hook holds a
    // value.
    if (m_hooks.enabled() && m_hooks.accessTokenSeconds())
        return *m_hooks.accessTokenSeconds();
    return m_config.accessTokenSeconds;
}

bool GatewayContext::autoconfirm() const {
    if (m_hooks.enabled() && m_hooks.autoconfirm())
        return *m_hooks.autoconfirm();
    return m_config.autoconfirm;
}

bool GatewayContext::isClientKey(QByteArrayView key) const {
    return Jwt::constantTimeEquals(key, m_secrets.publishableKey) ||
           Jwt::constantTimeEquals(key, m_secrets.anonKey);
}

GatewayContext::ApiKeyStatus GatewayContext::checkApiKey(const GatewayRequest& request) const {
    // The header wins; the apikey query parameter is tried only when the header is absent or
    // empty.
    QByteArray key = request.header("apikey");
    if (key.isEmpty())
        key = request.queryValue(QStringLiteral("apikey")).toUtf8();
    if (key.isEmpty())
        return ApiKeyStatus::Missing;
    return isClientKey(key) ? ApiKeyStatus::Valid : ApiKeyStatus::Invalid;
}

GatewayResponse GatewayContext::apiKeyRefusal(ApiKeyStatus status) {
    if (status == ApiKeyStatus::Missing)
        return GatewayResponse::jsonText(
            401,
            R"({"message":"No API key found in request","hint":"No `apikey` request header or url param was found."})");
    return GatewayResponse::jsonText(
        401,
        R"({"message":"Invalid API key","hint":"Double check your Supabase `anon` or `service_role` API key."})");
}

Caller GatewayContext::resolveCaller(const GatewayRequest& request) const {
    const QByteArray authorization = request.header("authorization");
    if (authorization.isEmpty()) {
        Caller caller;
        caller.bearerMissing = true;
        return caller;
    }
    // The scheme matches case-insensitively and needs at least one byte after "bearer ". "Bearer"
    // alone, or "Basic x", is rejected rather than treated as anonymous.
    if (authorization.size() < 8 || authorization.left(7).compare("bearer ", Qt::CaseInsensitive) != 0) {
        Caller caller;
        caller.kind = Caller::Kind::Rejected;
        return caller;
    }
    // Surrounding whitespace is trimmed, and a token that trims to nothing is rejected in
    // callerFromToken.
    return callerFromToken(QByteArrayView(authorization).sliced(7).trimmed());
}

Caller GatewayContext::callerFromToken(QByteArrayView token) const {
    Caller caller;
    if (token.isEmpty()) {
        caller.kind = Caller::Kind::Rejected;
        return caller;
    }
    // The publishable key is not a token: it stands for the anonymous role.
    if (Jwt::constantTimeEquals(token, m_secrets.publishableKey))
        return caller;
    // Verification checks the signature with the JWT secret and the expiry against now(). On
    // failure the caller keeps the reason and how long ago the token expired.
    const Jwt::Outcome outcome = Jwt::verify(token, m_secrets.jwtSecret, now());
    if (!outcome.token) {
        caller.kind = Caller::Kind::Rejected;
        caller.failure = outcome.failure;
        caller.expiredSeconds = outcome.expiredSeconds;
        return caller;
    }
    const QJsonObject& claims = outcome.token->claims;
    const QString role = claims.value(QLatin1String("role")).toString();
    caller.claimObject = claims;
    caller.claims = outcome.token->payload;
    // A token with no exp claim reads as 0 here.
    caller.expiresAt = qint64(claims.value(QLatin1String("exp")).toDouble());
    if (role == QLatin1String("anon")) {
        caller.kind = Caller::Kind::Anonymous;
        caller.role = DbRole::Anon;
        return caller;
    }
    // Only lowercase hex matches, so a subject in uppercase is rejected as Malformed. Any role
    // other than anon or authenticated is rejected the same way.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    const QString subject = claims.value(QLatin1String("sub")).toString();
    if (role != QLatin1String("authenticated") || !uuid.match(subject).hasMatch()) {
        caller.kind = Caller::Kind::Rejected;
        caller.failure = Jwt::Failure::Malformed;
        return caller;
    }
    caller.kind = Caller::Kind::User;
    caller.role = DbRole::Authenticated;
    caller.userId = subject;
    caller.sessionId = claims.value(QLatin1String("session_id")).toString();
    caller.email = claims.value(QLatin1String("email")).toString();
    return caller;
}
