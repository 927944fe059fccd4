#pragma once

#include "db_transaction.h"
#include "gateway_config.h"
#include "gateway_secrets.h"
#include "http_message.h"
#include "jwt.h"
#include "pg_pool.h"
#include "test_hooks.h"

#include <QJsonObject>
#include <QObject>

// Who a request acts for, from its Authorization header.
struct Caller {
    enum class Kind { Anonymous, User, Rejected };
    Kind kind = Kind::Anonymous;
    DbRole role = DbRole::Anon;
    QByteArray claims = R"({"role":"anon"})"; // JSON text handed to the database
    QJsonObject claimObject;
    QString userId;
    QString sessionId;
    QString email;
    qint64 expiresAt = 0;
    // For Rejected callers.
    Jwt::Failure failure = Jwt::Failure::Malformed;
    qint64 expiredSeconds = 0;
    bool bearerMissing = false;
};

// What every service shares: settings, keys, the connection pool and the test hooks.
class GatewayContext : public QObject {
    Q_OBJECT
public:
    GatewayContext(GatewayConfig config, GatewaySecrets secrets, QObject* parent = nullptr);

    const GatewayConfig& config() const { return m_config; }
    const GatewaySecrets& secrets() const { return m_secrets; }
    PgPool& pool() { return m_pool; }
    TestHooks& hooks() { return m_hooks; }

    enum class ApiKeyStatus { Valid, Missing, Invalid };
    ApiKeyStatus checkApiKey(const GatewayRequest& request) const;
    bool isClientKey(QByteArrayView key) const;
    // 401 answer for a missing or wrong key, in the gateway's own error shape.
    static GatewayResponse apiKeyRefusal(ApiKeyStatus status);

    // Resolves the bearer token: none or a client key means anonymous; a user token must verify.
    Caller resolveCaller(const GatewayRequest& request) const;
    Caller callerFromToken(QByteArrayView token) const;

    int accessTokenSeconds() const;
    bool autoconfirm() const;
    qint64 now() const;

private:
    GatewayConfig m_config;
    GatewaySecrets m_secrets;
    PgPool m_pool;
    TestHooks m_hooks;
};
