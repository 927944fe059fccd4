#pragma once

#include "backend/auth_session.h"
#include "backend/http_client.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class SecretStore;

enum class AuthEvent { initialSession, signedIn, signedOut, tokenRefreshed, userUpdated, passwordRecovery };

// One auth state change: what happened and the session after it (none when signed out).
struct AuthState {
    AuthEvent event = AuthEvent::initialSession;
    std::optional<AuthSession> session;
};
Q_DECLARE_METATYPE(AuthState)

// The kinds of e-mailed one-time codes a user may type.
enum class OtpType { email, signup, recovery };

enum class SignOutScope { local, global, others };

struct SignUpResult {
    AuthUser user;
    // Present when the service confirmed the account at once and signed the user in.
    std::optional<AuthSession> session;
};

struct AuthSettings {
    QUrl baseUrl; // the backend's base address; the service lives under /auth/v1
    QString apiKey;
    // Refresh the session shortly before its access token expires.
    bool autoRefresh = true;
    // Send PKCE parameters on the calls that e-mail a link (sign-up, code request, recovery).
    bool pkce = true;
    // Key of the session in the SecretStore; empty: derived from the backend host.
    QString storageKey;
    std::chrono::milliseconds requestTimeout = kDefaultRequestTimeout;
};

/**
 * Client of the backend's auth service: sign-in, codes, sign-up, recovery, user update, sign-out,
 * and the session with its automatic refresh and its persistence in a SecretStore.
 *
 * State changes are announced by stateChanged(); a subscriber first reads initialState(), which
 * carries the current session. Failures are AuthError (refusals, with the service's code) or
 * TransportError (the service could not be reached). Tokens never appear in any text it produces.
 */
class AuthClient : public QObject {
    Q_OBJECT
public:
    AuthClient(HttpClient* http, AuthSettings settings, std::shared_ptr<SecretStore> store,
               QObject* parent = nullptr);
    ~AuthClient() override;

    // Restores the stored session (refreshing it when it is about to expire). A corrupt stored
    // session, or one the service no longer refreshes, is removed: nobody is signed in. Throws only
    // SecretStoreError, when the store could not be read; the client is then ready, signed out.
    QCoro::Task<> initialize();

    const std::optional<AuthSession>& currentSession() const { return m_session; }
    std::optional<AuthUser> currentUser() const;
    // The state a new subscriber starts from: initialSession with the current session.
    AuthState initialState() const { return AuthState{AuthEvent::initialSession, m_session}; }

    QCoro::Task<AuthSession> signInWithPassword(QString email, QString password);
    // Asks the service to e-mail a one-time sign-in code.
    QCoro::Task<> signInWithOtp(QString email, bool createUser = true);
    // Checks an e-mailed code; on success the user is signed in (a recovery code announces
    // passwordRecovery instead of signedIn). When `accept` is given and refuses the session the
    // service opened, that session is never adopted (no event, nothing stored): it is revoked on the
    // service and the call throws AuthError with `refusedMessage`.
    QCoro::Task<AuthSession> verifyOtp(QString email, QString token, OtpType type,
                                       std::function<bool(const AuthSession&)> accept = {},
                                       QString refusedMessage = {});
    // `data` becomes the user data ({"first_name": …, "last_name": …}).
    QCoro::Task<SignUpResult> signUp(QString email, QString password, QJsonObject data);
    // Asks the service to e-mail password-reset instructions.
    QCoro::Task<> resetPasswordForEmail(QString email);
    // PUT /user with the given attributes ({"password": …}, {"data": {…}}); announces userUpdated.
    QCoro::Task<AuthUser> updateUser(QJsonObject attributes);
    QCoro::Task<AuthUser> updatePassword(QString password);
    // The user as the service currently knows it.
    QCoro::Task<AuthUser> fetchUser();
    // Exchanges the code of an e-mailed PKCE link for a session.
    QCoro::Task<AuthSession> exchangeCodeForSession(QString authCode);
    // Forgets the session on this computer at once (announcing signedOut), then asks the service
    // to revoke it; a failed revocation does not bring the session back. Never throws.
    QCoro::Task<> signOut(SignOutScope scope = SignOutScope::local);
    // Refreshes now. Concurrent calls share one request.
    QCoro::Task<AuthSession> refreshSession();

    // For the other services of the backend: the access token to send, refreshed first when it
    // is about to expire; empty without a session. The refresh is waited for until the deadline at
    // most (the current token goes then, as when the refresh fails; the refresh itself goes on).
    // Throws only when the client is destroyed.
    QCoro::Task<QString> accessToken(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));
    // After a request with `rejectedToken` was answered 401: refreshes once (unless another call
    // already did), waiting until the deadline at most, and tells whether a new token is there to
    // retry with. Never throws.
    QCoro::Task<bool>
    refreshAfterUnauthorized(QString rejectedToken,
                             QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    const QString& storageKey() const { return m_storageKey; }

Q_SIGNALS:
    void stateChanged(const AuthState& state);

private:
    struct PkceParameters {
        QString challenge;
        QString method;
    };

    HttpRequest request(const QByteArray& method, const QString& path, const QJsonObject& body,
                        const QString& bearer = {}) const;
    QCoro::Task<QJsonObject> call(HttpRequest request);
    QCoro::Task<PkceParameters> startPkce(bool recovery);
    QCoro::Task<> runRefresh(QString refreshToken);
    // The refresh in flight, or a new one.
    std::shared_ptr<QCoro::Task<>> startRefresh();
    // Waits for a refresh until the deadline; true when it ended in time, whatever its outcome.
    QCoro::Task<bool> refreshWithin(QDeadlineTimer deadline);
    AuthSession sessionFrom(const QJsonObject& object, int status) const;

    void setSession(AuthSession session, AuthEvent event);
    void removeSession();
    void scheduleRefresh(std::chrono::milliseconds retryDelay = std::chrono::milliseconds(-1));
    void onRefreshTick();
    QCoro::Task<> refreshInBackground();
    void persist();
    QCoro::Task<> persistLoop();

    QPointer<HttpClient> m_http;
    AuthSettings m_settings;
    std::shared_ptr<SecretStore> m_store;
    QString m_storageKey;
    std::optional<AuthSession> m_session;
    std::shared_ptr<QCoro::Task<>> m_refresh;
    QTimer m_refreshTimer;
    int m_refreshFailures = 0;
    bool m_persistDirty = false;
    bool m_persisting = false;
};
