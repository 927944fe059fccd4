#pragma once

#include "application/delivery_ticker.h"
#include "domain/signin/delivery_auth_mode.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>

class DeliveryAuthController;
class DeliveryAuthPort;
class DeliveryButton;
class DeliveryChip;
class DeliveryLoginShell;
class DeliveryTextField;
class QLabel;

/**
 * The login screen: password sign-in, sign-in with an e-mailed code, account creation and the
 * forgotten-password request, in `DeliveryLoginShell`. It owns one `DeliveryAuthController` and
 * renders it; it never navigates (a new session makes the session gate replace it). After a
 * refused password it offers the password help. Passwords and codes are cleared once used.
 */
class LoginPage : public QWidget {
    Q_OBJECT

public:
    static QString signInTitle();         // "Connexion à Trevando"
    static QString createPasswordTitle(); // "Créer mon mot de passe"

    LoginPage(std::shared_ptr<DeliveryAuthPort> port, DeliveryAuthMode mode = DeliveryAuthMode::password,
              std::unique_ptr<DeliveryTicker> ticker = {}, QWidget* parent = nullptr);
    ~LoginPage() override;

    DeliveryAuthController* controller() const { return m_controller; }
    bool isHelpPending() const { return m_helpPending; }
    bool hasCreatePasswordHeading() const { return m_createPasswordHeading; }
    QString title() const;

    // The page's mode choice (chips, "Mot de passe oublié ?", the password help): clears the
    // create-password heading and the password and code inputs, keeps the e-mail and the names.
    void chooseMode(DeliveryAuthMode mode);
    // Submits what is typed; ignored while the password help is pending.
    QCoro::Task<> submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    DeliveryTextField* addField(const QString& objectName, const QString& label, QList<QWidget*>& content);
    void render();
    void clearSecrets();

    std::shared_ptr<DeliveryAuthPort> m_port;
    DeliveryAuthController* m_controller;
    bool m_createPasswordHeading = false;
    bool m_helpPending = false;
    bool m_focusPlaced = false;

    DeliveryLoginShell* m_shell = nullptr;
    QList<DeliveryChip*> m_chips;
    DeliveryTextField* m_email = nullptr;
    DeliveryTextField* m_firstName = nullptr;
    DeliveryTextField* m_lastName = nullptr;
    QLabel* m_signupNote = nullptr;
    DeliveryTextField* m_password = nullptr;
    DeliveryTextField* m_code = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_info = nullptr;
    DeliveryButton* m_submit = nullptr;
    QLabel* m_cooldown = nullptr;
    DeliveryButton* m_forgot = nullptr;
};
