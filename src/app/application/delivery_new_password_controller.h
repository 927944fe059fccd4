#pragma once

#include "domain/signin/delivery_password_help.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class DeliveryAuthPort;

/**
 * The state behind the new-password screen of a user who came back with a recovery code: checks the
 * two inputs and saves the password through the auth port. One save at a time; changed() after every
 * change of isSaving() or error().
 */
class DeliveryNewPasswordController : public QObject {
    Q_OBJECT
public:
    static constexpr int minimumPasswordLength = 8;
    static QString mismatchMessage(); // "Saisissez deux mots de passe identiques d’au moins 8 caractères."
    static QString refusedMessage();  // "Modification refusée. Recommencez la récupération du compte."

    explicit DeliveryNewPasswordController(std::shared_ptr<DeliveryAuthPort> port, QObject* parent = nullptr);

    bool isSaving() const { return m_saving; }
    // The error to show, empty when none.
    const QString& error() const { return m_error; }

    // Saves the password when it is long enough and the confirmation matches it (both as typed: spaces
    // are part of a password). True once saved; false when refused, invalid, or while a save runs.
    QCoro::Task<bool> save(QString password, QString confirmation);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<DeliveryAuthPort> m_port;
    bool m_saving = false;
    QString m_error;
};

// After a refused password: asks the password guard about `email` (trimmed, lower case; 5 s at most)
// and gives the help its answer calls for; none when the guard failed, timed out or gave an answer
// that fits no known case.
QCoro::Task<std::optional<DeliveryPasswordHelp>>
askDeliveryPasswordGuard(std::shared_ptr<DeliveryAuthPort> port, QString email);
