/*
 * Adapts the sign-in screens' calls to a BackendClient's AuthClient: password and code sign-in,
 * account creation, recovery, code verification, password change, and an RPC guard on password
 * creation. Every backend call fails with a cancelled NetworkError when there is no backend
 * client. Otherwise each passes the call's result or exception through unchanged.
 */
#include "data/backend_auth_port.h"

#include "backend/backend_client.h"
#include "backend/backend_error.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

QString BackendAuthPort::verificationIncompleteMessage() {
    return u"Verification incomplete"_s;
}

BackendAuthPort::BackendAuthPort(BackendClient* backend)
    : m_backend(backend) {}

AuthClient& BackendAuthPort::auth() const {
    if (!m_backend)
        throw NetworkError(QNetworkReply::OperationCanceledError, u"backend client closed"_s);
    return m_backend->auth();
}

QCoro::Task<> BackendAuthPort::password(QString email, QString password) {
    // auth() runs inside the coroutine, so a missing backend surfaces as the task's exception when
    // it is awaited.
    AuthClient& client = auth();
    co_await client.signInWithPassword(email, password);
}

QCoro::Task<> BackendAuthPort::requestCode(QString email) {
    AuthClient& client = auth();
    co_await client.signInWithOtp(email);
}

QCoro::Task<bool> BackendAuthPort::create(QString email, QString password, QString firstName,
                                          QString lastName) {
    AuthClient& client = auth();
    QJsonObject data;
    data.insert(u"first_name"_s, firstName);
    data.insert(u"last_name"_s, lastName);
    const SignUpResult result = co_await client.signUp(email, password, data);
    // True only when sign-up returned a session at once; false means no session came back, so
    // nobody is signed in by this call.
    co_return result.session.has_value();
}

QCoro::Task<> BackendAuthPort::recover(QString email) {
    AuthClient& client = auth();
    co_await client.resetPasswordForEmail(email);
}

QCoro::Task<> BackendAuthPort::verify(QString email, QString code, OtpType type) {
    AuthClient& client = auth();
    // Both values are trimmed before use, so stray spaces from typing fail neither the code nor
    // the address match.
    const QString typedEmail = email.trimmed();
    const QString trimmedCode = code.trimmed();
    // The service must have signed in the very address that was typed, and that address must be
    // confirmed; any other session is refused before it is adopted, so that no half-verified session
    // ever reaches the screens or the credential store.
    const std::function<bool(const AuthSession&)> accept = [typedEmail](const AuthSession& session) {
        const AuthUser& user = session.user;
        const bool sameAddress = user.email.trimmed().toLower() == typedEmail.toLower();
        // Either the confirmed flag or a valid confirmation time counts as confirmed.
        const bool confirmed = user.emailConfirmed || user.emailConfirmedAt.isValid();
        return sameAddress && confirmed;
    };
    const QString refused = verificationIncompleteMessage();
    co_await client.verifyOtp(typedEmail, trimmedCode, type, accept, refused);
}

QCoro::Task<QJsonValue> BackendAuthPort::passwordGuard(QString email) {
    if (!m_backend)
        throw NetworkError(QNetworkReply::OperationCanceledError, u"backend client closed"_s);
    QJsonObject params;
    params.insert(u"p_email"_s, email);
    const QString name = u"member_password_creation_guard_v1"_s;
    const QString schema = u"public"_s;
    // The guard's answer is returned as raw JSON; reading it is left to the caller.
    const QJsonValue answer = co_await m_backend->rpc(name, params, schema, passwordGuardTimeout);
    co_return answer;
}

QCoro::Task<> BackendAuthPort::changePassword(QString password) {
    AuthClient& client = auth();
    co_await client.updatePassword(password);
}
