#pragma once

#include "backend/auth_client.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QString>

/**
 * The auth operations the sign-in screens need, so that their logic runs against a fake in tests.
 * `BackendAuthPort` implements them on the backend client.
 *
 * Every operation fails with AuthError when the auth service refused (its code when it sent one),
 * and with any other exception when the service could not be reached or answered nonsense.
 * Passwords and codes are passed through and never kept.
 */
class DeliveryAuthPort {
public:
    virtual ~DeliveryAuthPort() = default;

    // Signs in with e-mail and password; a session exists on success.
    virtual QCoro::Task<> password(QString email, QString password) = 0;
    // Asks the auth service to e-mail a one-time sign-in code.
    virtual QCoro::Task<> requestCode(QString email) = 0;
    // Creates an account with the user data "first_name" and "last_name". True when the service
    // signed the new user in at once, false when the address must be confirmed first.
    virtual QCoro::Task<bool> create(QString email, QString password, QString firstName,
                                     QString lastName) = 0;
    // Asks the auth service to e-mail password-reset instructions.
    virtual QCoro::Task<> recover(QString email) = 0;
    // Checks an e-mailed code. Succeeds only when the service signed in the very address that was
    // typed and that address is confirmed; otherwise the session is dropped and it fails.
    virtual QCoro::Task<> verify(QString email, QString code, OtpType type) = 0;

    // The password guard's answer for an address (a JSON document, unchecked), within 5 seconds.
    virtual QCoro::Task<QJsonValue> passwordGuard(QString email) = 0;
    // Sets a new password for the signed-in user.
    virtual QCoro::Task<> changePassword(QString password) = 0;
};
