/*
 * Sends one backend request with the client key and a bearer, and retries once after a 401. `send`
 * copies its collaborators into guarded pointers, so an owner destroyed while a request is
 * suspended is noticed. It then asks AuthClient for an access token under one deadline derived
 * from the request's timeout, fills the headers through `prepare`, and sends. A 401 on a request
 * that carried a token leads to `refreshAfterUnauthorized`; only when that yields a session is the
 * request sent again with the new token. Each send gets only the time the deadline still has.
 */
#include "backend/session_http.h"

#include "backend/auth_client.h"
#include "backend/backend_error.h"

#include <QDeadlineTimer>

using namespace Qt::StringLiterals;

namespace {

// A key counts as a JWT when it has exactly two dots, as in header.payload.signature: "a.b.c"
// qualifies, while a dotless publishable key does not.
bool looksLikeJwt(const QString& key) {
    return key.count(u'.') == 2;
}

// An expired deadline reports 0 and throws TimeoutError. A deadline that never expires reports a
// negative value, which is passed on as 0 ms.
std::chrono::milliseconds remaining(const QDeadlineTimer& deadline) {
    const qint64 left = deadline.remainingTime();
    if (left == 0) {
        throw TimeoutError();
    }
    return std::chrono::milliseconds(left < 0 ? 0 : left);
}

} // namespace

SessionHttp::SessionHttp(HttpClient* http, AuthClient* auth, QString apiKey)
    : m_http(http)
    , m_auth(auth)
    , m_apiKey(std::move(apiKey)) {}

QCoro::Task<HttpResponse> SessionHttp::send(HttpRequest request, KeyAsBearer keyAsBearer) const {
    // Copies only: the owner of this object may be gone after any suspension.
    QPointer<HttpClient> http = m_http;
    QPointer<AuthClient> auth = m_auth;
    const QString key = m_apiKey;
    const QDeadlineTimer deadline(request.timeout);
    const QList<HttpHeader> baseHeaders = request.headers;

    // Headers are rebuilt from the caller's originals on every call, so the retry does not carry a
    // second apikey or Authorization header.
    const auto prepare = [&](const QString& token) {
        request.headers = baseHeaders;
        request.header("apikey", key.toUtf8());
        const QString bearer =
            !token.isEmpty() ? token
                             : (keyAsBearer == KeyAsBearer::always || looksLikeJwt(key) ? key : QString());
        if (!bearer.isEmpty()) {
            request.header("Authorization", "Bearer " + bearer.toUtf8());
        }
        request.timeout = remaining(deadline);
    };

    QString token;
    if (auth) {
        token = co_await auth->accessToken(deadline);
    }
    if (!http) {
        throw NetworkError(QNetworkReply::OperationCanceledError, u"client closed"_s);
    }
    prepare(token);
    HttpResponse response = co_await http->send(request);
    if (response.status != 401 || token.isEmpty() || !auth) {
        co_return response;
    }
    const bool refreshed = co_await auth->refreshAfterUnauthorized(token, deadline);
    if (!refreshed || !auth || !http || !auth->currentSession()) {
        // A refresh still running at the deadline is the caller's timeout, not a refusal.
        if (!refreshed && deadline.hasExpired())
            throw TimeoutError();
        co_return response;
    }
    // The retry uses the token of the session the refresh installed, not the one the 401 refused.
    token = auth->currentSession()->accessToken;
    prepare(token);
    co_return co_await http->send(request);
}
