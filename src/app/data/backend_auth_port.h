#pragma once

#include "data/delivery_auth_port.h"

#include <QPointer>
#include <chrono>

class BackendClient;

/** The sign-in screens' auth operations on the backend client's auth service and its password
 *  guard function. The client must be initialised; it usually outlives this object, and an
 *  operation that finds it gone fails as a service that could not be reached. */
class BackendAuthPort final : public DeliveryAuthPort {
public:
    static constexpr std::chrono::milliseconds passwordGuardTimeout{5000};
    // Message of the failure of a code that did not sign in the typed, confirmed address.
    static QString verificationIncompleteMessage(); // "Verification incomplete"

    explicit BackendAuthPort(BackendClient* backend);

    QCoro::Task<> password(QString email, QString password) override;
    QCoro::Task<> requestCode(QString email) override;
    QCoro::Task<bool> create(QString email, QString password, QString firstName, QString lastName) override;
    QCoro::Task<> recover(QString email) override;
    QCoro::Task<> verify(QString email, QString code, OtpType type) override;
    QCoro::Task<QJsonValue> passwordGuard(QString email) override;
    QCoro::Task<> changePassword(QString password) override;

private:
    AuthClient& auth() const;

    QPointer<BackendClient> m_backend;
};
