/*
 * Checks and saves a new password through the auth port, publishing progress through m_saving,
 * m_error and changed(), and after a refused password asks the port's guard which help to offer.
 */
#include "application/delivery_new_password_controller.h"

#include "data/delivery_auth_port.h"

#include <QPointer>

using namespace Qt::StringLiterals;

QString DeliveryNewPasswordController::mismatchMessage() {
    return u"Saisissez deux mots de passe identiques d’au moins 8 caractères."_s;
}

QString DeliveryNewPasswordController::refusedMessage() {
    return u"Modification refusée. Recommencez la récupération du compte."_s;
}

DeliveryNewPasswordController::DeliveryNewPasswordController(std::shared_ptr<DeliveryAuthPort> port,
                                                             QObject* parent)
    : QObject(parent)
    , m_port(std::move(port)) {}

QCoro::Task<bool> DeliveryNewPasswordController::save(QString password, QString confirmation) {
    if (m_saving)
        co_return false;
    if (password.size() < minimumPasswordLength || password != confirmation) {
        m_error = mismatchMessage();
        Q_EMIT changed();
        co_return false;
    }
    // The controller may be destroyed while the save is awaited; self tells whether it still
    // exists, and the local port copy keeps the port alive meanwhile.
    QPointer self(this);
    std::shared_ptr<DeliveryAuthPort> port = m_port;
    m_saving = true;
    m_error.clear();
    Q_EMIT changed();
    bool saved = false;
    // Any exception from the port counts as a refusal.
    try {
        co_await port->changePassword(password);
        saved = true;
    } catch (...) {
        saved = false;
    }
    // With the controller gone none of its members are touched, and the result is false even when
    // the port accepted the password.
    if (!self)
        co_return false;
    m_saving = false;
    if (!saved)
        m_error = refusedMessage();
    Q_EMIT changed();
    co_return saved;
}

QCoro::Task<std::optional<DeliveryPasswordHelp>>
askDeliveryPasswordGuard(std::shared_ptr<DeliveryAuthPort> port, QString email) {
    // Without a port there is no guard to ask, so no help.
    if (!port)
        co_return std::nullopt;
    QJsonValue answer;
    try {
        answer = co_await port->passwordGuard(email);
    } catch (...) {
        // Silent: the user keeps the refusal already shown.
        co_return std::nullopt;
    }
    co_return deliveryPasswordHelpFor(answer);
}
