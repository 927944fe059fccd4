#pragma once

#include "backend/http_client.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

class AuthClient;

/**
 * Sends requests to the backend's services the way they expect them: the client key as `apikey`,
 * and as bearer the session's access token (refreshed first when about to expire) or, without a
 * session, the key itself. A 401 answer to a request that carried a session is retried once after
 * a refresh. The request's timeout bounds the whole, refresh and retry included.
 */
class SessionHttp {
public:
    // Whether a key that is not a JWT (a publishable key) may stand in as bearer.
    enum class KeyAsBearer { always, jwtOnly };

    SessionHttp(HttpClient* http, AuthClient* auth, QString apiKey);

    QCoro::Task<HttpResponse> send(HttpRequest request, KeyAsBearer keyAsBearer = KeyAsBearer::always) const;

    const QString& apiKey() const { return m_apiKey; }

private:
    QPointer<HttpClient> m_http;
    QPointer<AuthClient> m_auth;
    QString m_apiKey;
};
