#pragma once

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

class DeliveryAuthPort;
class DeliveryButton;
class DeliveryNewPasswordController;
class DeliveryTextField;
class QLabel;

/** The screen on which a user who came back with a recovery code sets a new password. It offers
 *  no other way out: once the password is saved it runs the callback it was given (the session
 *  gate then leaves recovery). Both inputs are cleared once the password is saved. */
class PasswordRecoveryPage : public QWidget {
    Q_OBJECT

public:
    static QString mismatchMessage(); // "Saisissez deux mots de passe identiques d’au moins 8 caractères."
    static QString refusedMessage();  // "Modification refusée. Recommencez la récupération du compte."

    PasswordRecoveryPage(std::shared_ptr<DeliveryAuthPort> port, std::function<void()> onSaved,
                         QWidget* parent = nullptr);
    ~PasswordRecoveryPage() override;

    bool isSaving() const;
    // The error shown, empty when none.
    QString error() const;
    // Checks the two inputs and saves the new password. Ignored while saving.
    QCoro::Task<> save();

private:
    void render();

    DeliveryNewPasswordController* m_controller;
    std::function<void()> m_onSaved;
    DeliveryTextField* m_password;
    DeliveryTextField* m_confirmation;
    QLabel* m_error;
    DeliveryButton* m_save;
};
