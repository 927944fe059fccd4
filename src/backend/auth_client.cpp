/*
 * Talks to an HTTP auth service and keeps at most one AuthSession. setSession stores the session,
 * writes it to the SecretStore, schedules the next refresh and emits stateChanged, while
 * removeSession clears, writes and emits signedOut. Every call goes through request(), which
 * builds the URL under /auth/v1/ and the headers, and through call(), which turns a failed status
 * or an answer that is not a JSON object into an exception. Refreshes are shared: startRefresh
 * keeps a single running task that refreshSession, refreshWithin and the refresh timer all wait
 * on. PKCE verifiers written by startPkce are read back by exchangeCodeForSession. The coroutines
 * hold a QPointer to the client and check it after each await, because the client can be destroyed
 * while they are suspended.
 */
#include "backend/auth_client.h"

#include "backend/backend_error.h"
#include "backend/secret_store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Largest delay scheduleRefresh ever sets, so expiry is checked again at least this often.
constexpr qint64 kRefreshCheckIntervalMs = 30'000;
// Upper bound on the backoff between failed refresh attempts.
constexpr qint64 kRefreshRetryCapMs = 30'000;
// Logout requests get the shorter of this and the configured request timeout.
constexpr std::chrono::milliseconds kLogoutTimeout{std::chrono::seconds(10)};
// Appended to a stored verifier to mark that it came from a password recovery request. It is
// stripped again before the verifier is sent.
const auto kRecoveryMark = "/PASSWORD_RECOVERY"_L1;
const QByteArray kGet = QByteArrayLiteral("GET");
const QByteArray kPost = QByteArrayLiteral("POST");
const QByteArray kPut = QByteArrayLiteral("PUT");

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

NetworkError closedError() {
    return NetworkError(QNetworkReply::OperationCanceledError, u"client closed"_s);
}

AuthError missingSession() {
    return AuthError(u"Auth session missing"_s, {}, 0);
}

AuthError invalidAnswer(int status) {
    return AuthError(u"Unexpected answer from the auth service"_s, {}, status);
}

QString otpTypeName(OtpType type) {
    switch (type) {
    case OtpType::email:
        return u"email"_s;
    case OtpType::signup:
        return u"signup"_s;
    case OtpType::recovery:
        return u"recovery"_s;
    }
    return u"email"_s;
}

QString scopeName(SignOutScope scope) {
    switch (scope) {
    case SignOutScope::local:
        return u"local"_s;
    case SignOutScope::global:
        return u"global"_s;
    case SignOutScope::others:
        return u"others"_s;
    }
    return u"local"_s;
}

// A code verifier of 86 characters from the unreserved set (base64url of 64 random bytes).
QString newCodeVerifier() {
    QByteArray bytes(64, Qt::Uninitialized);
    // Fills the 64 bytes as sixteen 32-bit words from the system generator.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + bytes.size()));
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString codeChallenge(const QString& verifier) {
    // SHA-256 of the verifier, then base64url without padding: 32 digest bytes give a 43-character
    // challenge.
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(
        digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A refresh refusal that means the refresh token is no good, as opposed to a passing failure.
bool isRefusal(const AuthError& error) {
    // Examples: 400 or 401 counts as a refusal and drops the session; 408, 429, any 5xx and status
    // 0 count as passing failures and lead to a retry with backoff.
    return error.status() >= 400 && error.status() <= 499 && error.status() != 408 && error.status() != 429;
}

QString defaultStorageKey(const QUrl& baseUrl) {
    // Takes the first dot-separated label of the host. A host whose first label is abc gives
    // "sb-abc-auth-token", and a URL with no host gives "sb-backend-auth-token".
    const QString label = baseUrl.host().section(u'.', 0, 0);
    return u"sb-"_s + (label.isEmpty() ? u"backend"_s : label) + u"-auth-token"_s;
}

} // namespace

AuthClient::AuthClient(HttpClient* http, AuthSettings settings, std::shared_ptr<SecretStore> store,
                       QObject* parent)
    : QObject(parent)
    , m_http(http)
    , m_settings(std::move(settings))
    , m_store(std::move(store))
    , m_storageKey(m_settings.storageKey.isEmpty() ? defaultStorageKey(m_settings.baseUrl)
                                                   : m_settings.storageKey) {
    // Single shot: each tick or session change arms it again through scheduleRefresh.
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, &AuthClient::onRefreshTick);
}

AuthClient::~AuthClient() = default;

std::optional<AuthUser> AuthClient::currentUser() const {
    return m_session ? std::optional<AuthUser>(m_session->user) : std::nullopt;
}

HttpRequest AuthClient::request(const QByteArray& method, const QString& path, const QJsonObject& body,
                                const QString& bearer) const {
    HttpRequest request;
    request.method = method;
    // Example: "token?grant_type=password" gives the path /auth/v1/token and the query
    // grant_type=password, appended after any path already in the base URL.
    const qsizetype question = path.indexOf(u'?');
    QUrl url = m_settings.baseUrl;
    url.setPath(url.path() + u"/auth/v1/"_s + (question < 0 ? path : path.left(question)));
    if (question >= 0) {
        url.setQuery(QUrlQuery(path.mid(question + 1)));
    }
    request.url = url;
    request.timeout = m_settings.requestTimeout;
    // Calls without a user token authenticate with the API key itself.
    const QString token = bearer.isEmpty() ? m_settings.apiKey : bearer;
    request.header("apikey", m_settings.apiKey.toUtf8())
        .header("Authorization", "Bearer " + token.toUtf8())
        .header("X-Supabase-Api-Version", "2024-01-01")
        .header("Accept", "application/json");
    // GET requests and POST logout requests carry no body and no Content-Type; all other requests
    // send the body as compact JSON, which is an empty object when none was given.
    if (method != "GET" && !(method == "POST" && path.startsWith(u"logout"_s))) {
        request.header("Content-Type", "application/json;charset=UTF-8");
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    return request;
}

QCoro::Task<QJsonObject> AuthClient::call(HttpRequest request) {
    // Copied into a QPointer so that a destroyed HttpClient gives a cancellation error instead of
    // a dangling call.
    QPointer<HttpClient> http = m_http;
    if (!http) {
        throw closedError();
    }
    const HttpResponse response = co_await http->send(std::move(request));
    if (!response.isSuccess()) {
        throw AuthError::fromResponse(response.status, response.body);
    }
    // A successful empty or blank answer yields an empty object, so calls that expect no content
    // do not fail on parsing.
    if (response.body.trimmed().isEmpty()) {
        co_return QJsonObject{};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw invalidAnswer(response.status);
    }
    co_return document.object();
}

AuthSession AuthClient::sessionFrom(const QJsonObject& object, int status) const {
    // Parsed against the current time in seconds. A null result means the answer did not make a
    // usable session.
    std::optional<AuthSession> session = AuthSession::fromJson(object, nowMs() / 1000);
    if (!session) {
        throw invalidAnswer(status);
    }
    return *session;
}

QCoro::Task<AuthClient::PkceParameters> AuthClient::startPkce(bool recovery) {
    // With PKCE off, the empty challenge and method become JSON null in the request bodies.
    if (!m_settings.pkce) {
        co_return PkceParameters{};
    }
    const QString verifier = newCodeVerifier();
    // Copied before the first await, so the store stays alive across the suspension even if the
    // client is destroyed.
    const std::shared_ptr<SecretStore> store = m_store;
    if (store) {
        try {
            // Arguments built beforehand: temporaries inside a co_await expression are not safe with
            // every compiler we build with.
            const QString key = m_storageKey + u"-code-verifier"_s;
            const QByteArray value = recovery ? (verifier + kRecoveryMark).toUtf8() : verifier.toUtf8();
            co_await store->write(key, value);
        } catch (...) {
            // Without a stored verifier an e-mailed link cannot be exchanged; typed codes still work.
        }
    }
    co_return PkceParameters{codeChallenge(verifier), u"s256"_s};
}

QCoro::Task<> AuthClient::initialize() {
    // The SecretStoreError branch rethrows the original error as it is; the catch-all branch turns
    // any other failure into a SecretStoreError.
    QPointer self(this);
    const std::shared_ptr<SecretStore> store = m_store;
    std::optional<QByteArray> stored;
    if (store) {
        try {
            stored = co_await store->read(m_storageKey);
        } catch (const SecretStoreError&) {
            throw; // nobody is signed in; the caller decides whether that is worth reporting
        } catch (...) {
            throw SecretStoreError(u"secret store failed"_s);
        }
    }
    // Also returns when the client was destroyed during the read, before it touches any member.
    if (!self || !stored) {
        co_return;
    }
    QJsonParseError error{};
    // Reading fails both on invalid JSON and on JSON that is not an object, and both end in the
    // same removal.
    const QJsonDocument document = QJsonDocument::fromJson(*stored, &error);
    const std::optional<AuthSession> session = error.error == QJsonParseError::NoError && document.isObject()
                                                   ? AuthSession::fromJson(document.object(), nowMs() / 1000)
                                                   : std::nullopt;
    if (!session) {
        persist(); // no session: removes the unreadable value
        co_return;
    }
    m_session = session;
    // A session that is still fresh only arms the timer. One that is due is refreshed before
    // initialize returns.
    if (!m_session->needsRefresh(nowMs())) {
        scheduleRefresh();
        co_return;
    }
    try {
        co_await refreshSession();
    } catch (...) {
        // A refused refresh has removed the session; a passing failure keeps it for a later retry.
    }
}

QCoro::Task<AuthSession> AuthClient::signInWithPassword(QString email, QString password) {
    QPointer self(this);
    HttpRequest outgoing =
        request("POST", u"token?grant_type=password"_s,
                {{u"email"_s, email}, {u"password"_s, password}, {u"gotrue_meta_security"_s, QJsonObject{}}});
    const QJsonObject answer = co_await call(std::move(outgoing));
    if (!self) {
        throw closedError();
    }
    AuthSession session = sessionFrom(answer, 200);
    // Adopting the session also persists it, arms the refresh timer and emits signedIn.
    setSession(session, AuthEvent::signedIn);
    co_return session;
}

QCoro::Task<> AuthClient::signInWithOtp(QString email, bool createUser) {
    QPointer self(this);
    // PKCE matters here only for e-mailed links, which exchangeCodeForSession later completes with
    // the stored verifier.
    const PkceParameters pkce = co_await startPkce(false);
    if (!self) {
        throw closedError();
    }
    HttpRequest outgoing =
        request(kPost, u"otp"_s,
                {{u"email"_s, email},
                 {u"data"_s, QJsonObject{}},
                 {u"create_user"_s, createUser},
                 {u"gotrue_meta_security"_s, QJsonObject{}},
                 {u"code_challenge"_s, pkce.challenge.isEmpty() ? QJsonValue() : pkce.challenge},
                 {u"code_challenge_method"_s, pkce.method.isEmpty() ? QJsonValue() : pkce.method}});
    co_await call(std::move(outgoing));
}

QCoro::Task<AuthSession> AuthClient::verifyOtp(QString email, QString token, OtpType type,
                                               std::function<bool(const AuthSession&)> accept,
                                               QString refusedMessage) {
    QPointer self(this);
    HttpRequest outgoing = request(kPost, u"verify"_s,
                                   {{u"email"_s, email},
                                    {u"token"_s, token},
                                    {u"type"_s, otpTypeName(type)},
                                    {u"gotrue_meta_security"_s, QJsonObject{}}});
    const QJsonObject answer = co_await call(std::move(outgoing));
    if (!self) {
        throw closedError();
    }
    AuthSession session = sessionFrom(answer, 200);
    // The accept predicate can reject a valid session. The session is then ended on the service
    // with its own token, and it is never stored, persisted or announced here.
    if (accept && !accept(session)) {
        HttpRequest logout = request(kPost, u"logout?scope=local"_s, {}, session.accessToken);
        logout.timeout = std::min(m_settings.requestTimeout, kLogoutTimeout);
        QPointer<HttpClient> http = m_http;
        if (http) {
            try {
                co_await http->send(std::move(logout));
            } catch (...) {
                // Not adopted here whatever the service answers.
            }
        }
        throw AuthError(refusedMessage);
    }
    // A recovery code announces passwordRecovery instead of signedIn, so listeners can ask for a
    // new password.
    setSession(session, type == OtpType::recovery ? AuthEvent::passwordRecovery : AuthEvent::signedIn);
    co_return session;
}

QCoro::Task<SignUpResult> AuthClient::signUp(QString email, QString password, QJsonObject data) {
    QPointer self(this);
    const PkceParameters pkce = co_await startPkce(false);
    if (!self) {
        throw closedError();
    }
    HttpRequest outgoing =
        request(kPost, u"signup"_s,
                {{u"email"_s, email},
                 {u"password"_s, password},
                 {u"data"_s, data},
                 {u"gotrue_meta_security"_s, QJsonObject{}},
                 {u"code_challenge"_s, pkce.challenge.isEmpty() ? QJsonValue() : pkce.challenge},
                 {u"code_challenge_method"_s, pkce.method.isEmpty() ? QJsonValue() : pkce.method}});
    const QJsonObject answer = co_await call(std::move(outgoing));
    if (!self) {
        throw closedError();
    }
    // The presence of an access token means the account was confirmed at once and is signed in;
    // otherwise no session is set.
    if (answer.contains("access_token"_L1)) {
        AuthSession session = sessionFrom(answer, 200);
        setSession(session, AuthEvent::signedIn);
        co_return SignUpResult{session.user, session};
    }
    // Confirmation pending: the answer is the user alone.
    const std::optional<AuthUser> user = AuthUser::fromJson(answer);
    if (!user) {
        throw invalidAnswer(200);
    }
    co_return SignUpResult{*user, std::nullopt};
}

QCoro::Task<> AuthClient::resetPasswordForEmail(QString email) {
    QPointer self(this);
    // True: the stored verifier gets the recovery mark, so the link exchange later reports
    // passwordRecovery.
    const PkceParameters pkce = co_await startPkce(true);
    if (!self) {
        throw closedError();
    }
    HttpRequest outgoing =
        request(kPost, u"recover"_s,
                {{u"email"_s, email},
                 {u"gotrue_meta_security"_s, QJsonObject{}},
                 {u"code_challenge"_s, pkce.challenge.isEmpty() ? QJsonValue() : pkce.challenge},
                 {u"code_challenge_method"_s, pkce.method.isEmpty() ? QJsonValue() : pkce.method}});
    co_await call(std::move(outgoing));
}

QCoro::Task<AuthUser> AuthClient::updateUser(QJsonObject attributes) {
    QPointer self(this);
    // May refresh first when the token is due, within accessToken's default deadline.
    const QString token = co_await accessToken();
    if (!self) {
        throw closedError();
    }
    if (token.isEmpty()) {
        throw missingSession();
    }
    HttpRequest outgoing = request(kPut, u"user"_s, attributes, token);
    const QJsonObject answer = co_await call(std::move(outgoing));
    if (!self) {
        throw closedError();
    }
    const std::optional<AuthUser> user = AuthUser::fromJson(answer);
    if (!user) {
        throw invalidAnswer(200);
    }
    // The returned user replaces the one in the session only when it is the same account. The
    // refresh and access tokens are kept.
    if (m_session && m_session->user.id == user->id) {
        AuthSession session = *m_session;
        session.user = *user;
        setSession(session, AuthEvent::userUpdated);
    }
    co_return *user;
}

QCoro::Task<AuthUser> AuthClient::updatePassword(QString password) {
    QJsonObject attributes;
    attributes.insert(u"password"_s, password);
    // Any error from updateUser propagates unchanged.
    co_return co_await updateUser(std::move(attributes));
}

QCoro::Task<AuthUser> AuthClient::fetchUser() {
    QPointer self(this);
    const QString token = co_await accessToken();
    if (!self) {
        throw closedError();
    }
    if (token.isEmpty()) {
        throw missingSession();
    }
    HttpRequest outgoing = request(kGet, u"user"_s, {}, token);
    const QJsonObject answer = co_await call(std::move(outgoing));
    // Reads the user without touching the held session.
    const std::optional<AuthUser> user = AuthUser::fromJson(answer);
    if (!user) {
        throw invalidAnswer(200);
    }
    co_return *user;
}

QCoro::Task<AuthSession> AuthClient::exchangeCodeForSession(QString authCode) {
    QPointer self(this);
    const std::shared_ptr<SecretStore> store = m_store;
    const QString verifierKey = m_storageKey + u"-code-verifier"_s;
    std::optional<QByteArray> stored;
    if (store) {
        try {
            stored = co_await store->read(verifierKey);
        } catch (...) {
        }
    }
    if (!self) {
        throw closedError();
    }
    // Missing includes a failed store read and the absence of any store, since the read errors are
    // swallowed above.
    if (!stored || stored->isEmpty()) {
        throw AuthError(u"PKCE code verifier not found in storage"_s, {}, 0);
    }
    QString verifier = QString::fromUtf8(*stored);
    const bool recovery = verifier.endsWith(kRecoveryMark);
    if (recovery) {
        verifier.chop(kRecoveryMark.size());
    }
    HttpRequest outgoing = request(kPost, u"token?grant_type=pkce"_s,
                                   {{u"auth_code"_s, authCode}, {u"code_verifier"_s, verifier}});
    const QJsonObject answer = co_await call(std::move(outgoing));
    if (!self) {
        throw closedError();
    }
    AuthSession session = sessionFrom(answer, 200);
    try {
        // Reached only with a verifier read from the store, so store is not null here. The
        // verifier is removed only after a successful exchange.
        co_await store->remove(verifierKey);
    } catch (...) {
    }
    if (!self) {
        throw closedError();
    }
    setSession(session, recovery ? AuthEvent::passwordRecovery : AuthEvent::signedIn);
    co_return session;
}

QCoro::Task<> AuthClient::signOut(SignOutScope scope) {
    if (!m_session) {
        co_return;
    }
    // Built while the session still exists, because the logout needs its access token.
    HttpRequest logout = request(kPost, u"logout?scope="_s + scopeName(scope), {}, m_session->accessToken);
    logout.timeout = std::min(m_settings.requestTimeout, kLogoutTimeout);
    QPointer<HttpClient> http = m_http;
    // With scope others only the other sessions end on the service; the session on this computer
    // stays.
    if (scope != SignOutScope::others) {
        removeSession(); // may destroy this: nothing below touches it
    }
    if (!http) {
        co_return;
    }
    try {
        co_await http->send(std::move(logout));
    } catch (...) {
        // The session is gone from this computer whatever the service answers.
    }
}

QCoro::Task<AuthSession> AuthClient::refreshSession() {
    QPointer self(this);
    if (!m_session) {
        throw missingSession();
    }
    // Joins a refresh already running instead of starting a second one with the same refresh
    // token.
    const std::shared_ptr<QCoro::Task<>> running = startRefresh();
    co_await *running;
    if (!self) {
        throw closedError();
    }
    if (!m_session) {
        throw missingSession();
    }
    // A copy: QCoro moves from whatever lvalue co_return names, and this one is the live session.
    AuthSession current = *m_session;
    co_return current;
}

std::shared_ptr<QCoro::Task<>> AuthClient::startRefresh() {
    // A finished task is replaced, so each new call after a completed refresh starts a fresh one.
    // Callers must have checked that a session exists, since its refresh token is read here.
    if (!m_refresh || m_refresh->isReady())
        m_refresh = std::make_shared<QCoro::Task<>>(runRefresh(m_session->refreshToken));
    return m_refresh;
}

namespace {

// One wait for a shared task, ended by the task or by a deadline, whichever comes first.
struct BoundedWait {
    std::coroutine_handle<> waiter;
    bool settled = false;
    bool ended = false; // the task ended before the deadline

    // Only the first call counts: the task's end and the deadline timer may both fire, and the
    // later one changes nothing.
    void settle(bool taskEnded) {
        if (settled)
            return;
        settled = true;
        ended = taskEnded;
        if (waiter)
            std::exchange(waiter, {}).resume();
    }
};

// Holds a shared owner of both the task and the wait, so both outlive the caller if the deadline
// resumes it first.
QCoro::Task<> watchTask(std::shared_ptr<QCoro::Task<>> task, std::shared_ptr<BoundedWait> wait) {
    try {
        co_await *task;
    } catch (...) {
        // Its owner handles its failure; only its end matters here.
    }
    wait->settle(true);
}

// Holds its wait through a pointer to the owner: GCC 12 may destroy a co_await-ed temporary twice,
// which would release a shared owner twice.
struct BoundedAwaiter {
    const std::shared_ptr<BoundedWait>* wait;
    QDeadlineTimer deadline;

    // True when the task had already ended by the time the wait began, so no suspension happens.
    bool await_ready() const noexcept { return (*wait)->settled; }
    void await_suspend(std::coroutine_handle<> handle) {
        (*wait)->waiter = handle;
        // An expired deadline reports 0 and a forever deadline reports -1. At 0 a zero-delay timer
        // still settles the wait as not ended, unless the task's end comes first.
        const qint64 left = deadline.remainingTime();
        if (left < 0)
            return; // no deadline: the task's end resumes
        // The lambda keeps its own shared copy, so the wait survives until the timer fires even
        // after the awaiting coroutine has finished.
        QTimer::singleShot(std::chrono::milliseconds(left), [shared = *wait] { shared->settle(false); });
    }
    // Tells whether the refresh ended before the deadline, not whether it succeeded.
    bool await_resume() const noexcept { return (*wait)->ended; }
};

} // namespace

QCoro::Task<bool> AuthClient::refreshWithin(QDeadlineTimer deadline) {
    if (!m_session)
        co_return false;
    auto wait = std::make_shared<BoundedWait>();
    // Not awaited: it resumes this wait when the refresh ends, and ends with it.
    const std::shared_ptr<QCoro::Task<>> running = startRefresh();
    watchTask(running, wait);
    // Passes the address of the local shared pointer, which lives in this coroutine's frame until
    // the wait is over.
    const bool ended = co_await BoundedAwaiter{&wait, deadline};
    co_return ended;
}

QCoro::Task<> AuthClient::runRefresh(QString refreshToken) {
    QPointer self(this);
    QJsonObject answer;
    try {
        HttpRequest outgoing =
            request(kPost, u"token?grant_type=refresh_token"_s, {{u"refresh_token"_s, refreshToken}});
        answer = co_await call(std::move(outgoing));
    } catch (const AuthError& error) {
        if (self) {
            if (isRefusal(error)) {
                // Drops the session only if it still holds the refused token; one replaced while
                // the request ran stays.
                if (m_session && m_session->refreshToken == refreshToken) {
                    removeSession();
                }
            } else {
                ++m_refreshFailures;
                // Backoff doubles from 1 s: the first failure gives 1000 ms, the second 2000, the
                // fifth 16000. From the sixth on, 32000 is capped to 30000, and the exponent stops
                // growing at 5.
                scheduleRefresh(std::chrono::milliseconds(
                    std::min<qint64>(kRefreshRetryCapMs, 1000LL << std::min(m_refreshFailures - 1, 5))));
            }
        }
        throw;
    } catch (const TransportError&) {
        if (self) {
            ++m_refreshFailures;
            scheduleRefresh(std::chrono::milliseconds(
                std::min<qint64>(kRefreshRetryCapMs, 1000LL << std::min(m_refreshFailures - 1, 5))));
        }
        throw;
    }
    if (!self) {
        throw closedError();
    }
    const std::optional<AuthSession> session = AuthSession::fromJson(answer, nowMs() / 1000);
    // An answer that parses but is not a usable session is retried after the full 30 s, not after
    // the growing backoff.
    if (!session) {
        ++m_refreshFailures;
        scheduleRefresh(std::chrono::milliseconds(kRefreshRetryCapMs));
        throw invalidAnswer(200);
    }
    // Signed out, or signed in afresh, while the refresh ran: its result belongs to nobody.
    if (!m_session || m_session->refreshToken != refreshToken) {
        co_return;
    }
    // The backoff starts over after any adopted refresh, and setSession arms the timer for the new
    // expiry.
    m_refreshFailures = 0;
    setSession(*session, AuthEvent::tokenRefreshed);
}

QCoro::Task<QString> AuthClient::accessToken(QDeadlineTimer deadline) {
    QPointer self(this);
    if (!m_session) {
        co_return QString();
    }
    // A session that is not due goes straight to returning its current token, without any network
    // call.
    if (m_session->needsRefresh(nowMs())) {
        // Failed or late, the current token still goes: the call then fails (or succeeds) on its
        // own merits.
        co_await refreshWithin(deadline);
        if (!self) {
            throw closedError();
        }
    }
    co_return m_session ? m_session->accessToken : QString();
}

QCoro::Task<bool> AuthClient::refreshAfterUnauthorized(QString rejectedToken, QDeadlineTimer deadline) {
    QPointer self(this);
    if (!m_session) {
        co_return false;
    }
    // A token that changed since the rejected call means another refresh already replaced it, so
    // the caller can retry at once.
    if (m_session->accessToken != rejectedToken) {
        co_return true;
    }
    const bool ended = co_await refreshWithin(deadline);
    // True only if the refresh ended in time, the client still exists, and a session with a token
    // other than the rejected one now exists.
    co_return ended&& self&& m_session && m_session->accessToken != rejectedToken;
}

void AuthClient::setSession(AuthSession session, AuthEvent event) {
    // Stored first, so persist, scheduleRefresh and every stateChanged listener see the new
    // session.
    m_session = std::move(session);
    persist();
    scheduleRefresh();
    Q_EMIT stateChanged(AuthState{event, m_session});
}

void AuthClient::removeSession() {
    // Without a session it returns at once, so repeated sign-outs emit signedOut only once.
    if (!m_session) {
        return;
    }
    m_session.reset();
    m_refreshTimer.stop();
    m_refreshFailures = 0;
    persist();
    Q_EMIT stateChanged(AuthState{AuthEvent::signedOut, std::nullopt});
}

void AuthClient::scheduleRefresh(std::chrono::milliseconds retryDelay) {
    if (!m_settings.autoRefresh || !m_session) {
        m_refreshTimer.stop();
        return;
    }
    // A non-negative retry delay takes precedence; otherwise the delay runs to the session's
    // expiry in milliseconds, minus its refresh margin.
    qint64 delay = retryDelay.count() >= 0
                       ? retryDelay.count()
                       : m_session->expiresAt * 1000 - m_session->refreshMarginMs() - nowMs();
    // Checked again at least every 30 s: a timer does not count the time the computer slept.
    delay = std::clamp<qint64>(delay, 0, kRefreshCheckIntervalMs);
    m_refreshTimer.start(std::chrono::milliseconds(delay));
}

void AuthClient::onRefreshTick() {
    if (!m_session) {
        return;
    }
    // A refresh still running leaves the timer unarmed; when it ends it arms the timer again, both
    // on success and on a failure that leads to a retry.
    if (m_refresh && !m_refresh->isReady()) {
        return; // its end schedules the next check
    }
    // After failures a tick refreshes even if the token is not yet due, which is how the backoff
    // delays lead to a retry.
    if (!m_session->needsRefresh(nowMs()) && m_refreshFailures == 0) {
        scheduleRefresh();
        return;
    }
    // Started without waiting; the coroutine runs until its first suspension and then continues on
    // its own.
    refreshInBackground();
}

QCoro::Task<> AuthClient::refreshInBackground() {
    try {
        co_await refreshSession();
    } catch (...) {
        // Handled inside the refresh, which also schedules the next try.
    }
}

void AuthClient::persist() {
    // Calls made during a write only set the flag; the running loop picks them up. Example: three
    // session changes during one slow write lead to a single further write of the latest state.
    m_persistDirty = true;
    if (!m_persisting) {
        persistLoop();
    }
}

QCoro::Task<> AuthClient::persistLoop() {
    QPointer self(this);
    const std::shared_ptr<SecretStore> store = m_store;
    // Copied before any await, so the loop needs no member except the flags and the session it
    // reads.
    const QString key = m_storageKey;
    if (!store) {
        m_persistDirty = false;
        co_return;
    }
    // One write at a time, always of the latest state, so a slow store cannot reorder them.
    m_persisting = true;
    while (m_persistDirty) {
        m_persistDirty = false;
        // Read from the session at the start of each pass, not when persist was called, so each
        // write carries the latest state.
        const std::optional<QByteArray> value =
            m_session
                ? std::optional<QByteArray>(QJsonDocument(m_session->toJson()).toJson(QJsonDocument::Compact))
                : std::nullopt;
        try {
            if (value) {
                co_await store->write(key, *value);
            } else {
                co_await store->remove(key);
            }
        } catch (...) {
            // Not persisted: the user signs in again at the next start.
        }
        // A client destroyed during a write ends the loop without touching its members.
        if (!self) {
            co_return;
        }
    }
    m_persisting = false;
}
