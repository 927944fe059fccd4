#pragma once

#include "application/delivery_ticker.h"
#include "domain/signin/delivery_auth_mode.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class DeliveryAuthPort;

/**
 * The state and rules of the login screen: the mode, the checks of what was typed, one auth
 * operation at a time, the error and information lines, and the 60-second cooldown between two
 * e-mails. The page renders it on `changed()` and calls `submit` and `choose`; nothing else
 * writes it. After `dispose()` (or destruction) it never notifies again and its ticker is stopped;
 * an operation still running then finishes quietly.
 */
class DeliveryAuthController : public QObject {
    Q_OBJECT

public:
    static constexpr int cooldownSeconds = 60;

    static QString invalidEmailMessage();    // "Saisissez une adresse e-mail valide."
    static QString missingCodeMessage();     // "Saisissez le code reçu par e-mail."
    static QString missingPasswordMessage(); // "Saisissez votre mot de passe."
    static QString signupFieldsMessage(); // "Prénom, nom et mot de passe d’au moins 8 caractères requis."
    static QString tooManyRequestsMessage();   // "Trop de demandes. Patientez avant de réessayer."
    static QString emailNotConfirmedMessage(); // "Confirmez votre adresse e-mail avant de vous connecter."
    static QString
    refusedMessage(); // "Demande refusée. Vérifiez votre adresse, votre mot de passe ou votre code."
    static QString unavailableMessage();    // "Service indisponible. Vérifiez la connexion puis réessayez."
    static QString codeSentMessage();       // the information line after a sign-in code was sent
    static QString confirmAccountMessage(); // … after an account was created without a session
    static QString instructionsSentMessage(); // … after reset instructions were requested

    // `ticker` drives the cooldown (a one-second QTimer when none is given).
    DeliveryAuthController(std::shared_ptr<DeliveryAuthPort> port, DeliveryAuthMode mode,
                           std::unique_ptr<DeliveryTicker> ticker = {}, QObject* parent = nullptr);
    ~DeliveryAuthController() override;

    DeliveryAuthMode mode() const { return m_mode; }
    bool isBusy() const { return m_busy; }
    bool isDisposed() const { return m_disposed; }
    bool hasInvalidCredentials() const { return m_invalidCredentials; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& info() const { return m_info; }
    int cooldown() const { return m_cooldown; }
    bool needsCode() const { return isDeliveryCodeMode(m_mode); }

    // Checks the inputs as typed and performs the current mode's action. Does nothing while busy.
    QCoro::Task<> submit(QString code, QString email, QString firstName, QString lastName, QString password);
    // Switches mode and clears the error, the information and the invalid-credentials mark.
    // Ignored while busy.
    void choose(DeliveryAuthMode mode);
    // Runs one auth action with the busy flag, turning its failure into the error line.
    // Does nothing while busy.
    QCoro::Task<> perform(std::function<QCoro::Task<>()> action);
    // Sets the cooldown to 60 seconds and (re)starts its ticker.
    void startCooldown();
    void dispose();

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> validate(const QString& code, const QString& email, const QString& firstName,
                                    const QString& lastName, const QString& password) const;
    std::function<QCoro::Task<>()> actionFor(DeliveryAuthMode mode, QString code, QString email,
                                             QString firstName, QString lastName, QString password);
    QCoro::Task<> requestCodeThenWait(QString email);
    QCoro::Task<> createThenWait(QString email, QString password, QString firstName, QString lastName);
    QCoro::Task<> recoverThenWait(QString email);
    void tick();
    void notify();

    std::shared_ptr<DeliveryAuthPort> m_port;
    std::unique_ptr<DeliveryTicker> m_ticker;
    DeliveryAuthMode m_mode;
    bool m_busy = false;
    bool m_disposed = false;
    bool m_invalidCredentials = false;
    std::optional<QString> m_error;
    std::optional<QString> m_info;
    int m_cooldown = 0;
};
