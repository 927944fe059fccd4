/*
 * Drives the login screen's state: `submit` checks the typed fields, gets the current mode's
 * action from `actionFor` and runs it through `perform`. `perform` holds the busy flag and turns a
 * failure into one of the fixed French messages. The sending modes (emailOtp, signup, recovery)
 * start the cooldown before calling the port. If the call succeeds and the controller still
 * exists, they move to the matching code mode with an information line. Every state change ends in
 * `notify`, which stays silent after `dispose`. Each coroutine keeps a QPointer to the controller
 * and touches no member once it is gone.
 */
#include "application/delivery_auth_controller.h"

#include "backend/backend_error.h"
#include "data/delivery_auth_port.h"
#include "domain/signin/email_address.h"

#include <QPointer>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Both lengths are counted in QString code units with `size()`.
constexpr qsizetype minimumPasswordLength = 8;
constexpr qsizetype maximumNameLength = 120;

// Only the whole string matches, 6 to 10 digits: "123456" passes, while "12345" and "123 456"
// fail. The caller trims first, so surrounding spaces are accepted.
bool isCodeText(const QString& trimmedCode) {
    // ASCII digits only: a code typed with other scripts' digits is not what the service sent.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(u"[0-9]{6,10}"_s));
    return pattern.match(trimmedCode).hasMatch();
}

} // namespace

QString DeliveryAuthController::invalidEmailMessage() {
    return u"Saisissez une adresse e-mail valide."_s;
}
QString DeliveryAuthController::missingCodeMessage() {
    return u"Saisissez le code reçu par e-mail."_s;
}
QString DeliveryAuthController::missingPasswordMessage() {
    return u"Saisissez votre mot de passe."_s;
}
QString DeliveryAuthController::signupFieldsMessage() {
    return u"Prénom, nom et mot de passe d’au moins 8 caractères requis."_s;
}
QString DeliveryAuthController::tooManyRequestsMessage() {
    return u"Trop de demandes. Patientez avant de réessayer."_s;
}
QString DeliveryAuthController::emailNotConfirmedMessage() {
    return u"Confirmez votre adresse e-mail avant de vous connecter."_s;
}
QString DeliveryAuthController::refusedMessage() {
    return u"Demande refusée. Vérifiez votre adresse, votre mot de passe ou votre code."_s;
}
QString DeliveryAuthController::unavailableMessage() {
    return u"Service indisponible. Vérifiez la connexion puis réessayez."_s;
}
QString DeliveryAuthController::codeSentMessage() {
    return u"Saisissez le code reçu par e-mail."_s;
}
QString DeliveryAuthController::confirmAccountMessage() {
    return u"Confirmez votre compte avec le code ou le lien reçu par e-mail, puis revenez sur votre invitation."_s;
}
QString DeliveryAuthController::instructionsSentMessage() {
    return u"Si le compte existe, les instructions ont été envoyées par e-mail."_s;
}

// Without a given ticker, `DeliveryTicker::create` supplies one, so `m_ticker` is set from here on
// and `dispose` and `startCooldown` use it without a check.
DeliveryAuthController::DeliveryAuthController(std::shared_ptr<DeliveryAuthPort> port, DeliveryAuthMode mode,
                                               std::unique_ptr<DeliveryTicker> ticker, QObject* parent)
    : QObject(parent)
    , m_port(std::move(port))
    , m_ticker(ticker ? std::move(ticker) : DeliveryTicker::create())
    , m_mode(mode) {}

DeliveryAuthController::~DeliveryAuthController() {
    dispose();
}

void DeliveryAuthController::dispose() {
    m_disposed = true;
    m_ticker->stop();
}

void DeliveryAuthController::notify() {
    if (!m_disposed)
        Q_EMIT changed();
}

// Returns the message of the first rule that fails, in a fixed order: e-mail, then code (code
// modes only), then password (password mode), then the signup fields. `nullopt` means every rule
// passed. Names are trimmed to test for emptiness but measured untrimmed against the 120 limit.
std::optional<QString> DeliveryAuthController::validate(const QString& code, const QString& email,
                                                        const QString& firstName, const QString& lastName,
                                                        const QString& password) const {
    if (!isDeliveryEmailAddress(email))
        return invalidEmailMessage();
    if (needsCode() && !isCodeText(code.trimmed()))
        return missingCodeMessage();
    if (m_mode == DeliveryAuthMode::password && password.isEmpty())
        return missingPasswordMessage();
    if (m_mode == DeliveryAuthMode::signup &&
        (password.size() < minimumPasswordLength || firstName.trimmed().isEmpty() ||
         lastName.trimmed().isEmpty() || firstName.size() > maximumNameLength ||
         lastName.size() > maximumNameLength))
        return signupFieldsMessage();
    return std::nullopt;
}

QCoro::Task<> DeliveryAuthController::submit(QString code, QString email, QString firstName, QString lastName,
                                             QString password) {
    if (m_busy || m_disposed)
        co_return;
    // The invalid-credentials mark is cleared on every submit, even one that validation rejects.
    // The old value only decides whether the cooldown branch must still notify the page that the
    // mark went away.
    const bool hadInvalidCredentials = std::exchange(m_invalidCredentials, false);
    const QString trimmedEmail = email.trimmed();
    if (std::optional<QString> error = validate(code, trimmedEmail, firstName, lastName, password)) {
        m_error = std::move(error);
        notify();
        co_return;
    }
    if (isDeliverySendingMode(m_mode) && m_cooldown > 0) {
        // Another e-mail is not due yet: nothing is sent and nothing new is said.
        if (hadInvalidCredentials)
            notify();
        co_return;
    }
    // Every field except the password is trimmed for the action; the password is sent as typed.
    std::function<QCoro::Task<>()> action =
        actionFor(m_mode, code.trimmed(), trimmedEmail, firstName.trimmed(), lastName.trimmed(), password);
    QCoro::Task<> running = perform(std::move(action));
    co_await running;
}

std::function<QCoro::Task<>()> DeliveryAuthController::actionFor(DeliveryAuthMode mode, QString code,
                                                                 QString email, QString firstName,
                                                                 QString lastName, QString password) {
    // Each action is called once, at once, by perform; the port calls copy their arguments.
    std::shared_ptr<DeliveryAuthPort> port = m_port;
    // The sending modes capture `this` because they start the cooldown and later change `m_mode`.
    // The code and password modes need only the shared port.
    switch (mode) {
    case DeliveryAuthMode::password:
        return [port, email, password] { return port->password(email, password); };
    case DeliveryAuthMode::emailOtp:
        return [this, email] {
            startCooldown();
            return requestCodeThenWait(email);
        };
    case DeliveryAuthMode::signup:
        return [this, email, password, firstName, lastName] {
            startCooldown();
            return createThenWait(email, password, firstName, lastName);
        };
    case DeliveryAuthMode::recovery:
        return [this, email] {
            startCooldown();
            return recoverThenWait(email);
        };
    case DeliveryAuthMode::emailCode:
        return [port, email, code] { return port->verify(email, code, OtpType::email); };
    case DeliveryAuthMode::signupCode:
        return [port, email, code] { return port->verify(email, code, OtpType::signup); };
    case DeliveryAuthMode::recoveryCode:
        return [port, email, code] { return port->verify(email, code, OtpType::recovery); };
    }
    // Reached only for a value outside the enum; the empty function makes `perform` return at
    // once.
    return {};
}

QCoro::Task<> DeliveryAuthController::requestCodeThenWait(QString email) {
    QPointer self(this);
    std::shared_ptr<DeliveryAuthPort> port = m_port;
    // A failure propagates out to `perform`, so the mode moves to emailCode only after the request
    // succeeded.
    co_await port->requestCode(email);
    if (!self)
        co_return;
    m_mode = DeliveryAuthMode::emailCode;
    m_info = codeSentMessage();
}

QCoro::Task<> DeliveryAuthController::createThenWait(QString email, QString password, QString firstName,
                                                     QString lastName) {
    QPointer self(this);
    std::shared_ptr<DeliveryAuthPort> port = m_port;
    // When the creation already signed the user in, nothing is left to confirm, so the mode and
    // information line stay as they are.
    const bool signedIn = co_await port->create(email, password, firstName, lastName);
    if (!self || signedIn)
        co_return;
    m_mode = DeliveryAuthMode::signupCode;
    m_info = confirmAccountMessage();
}

QCoro::Task<> DeliveryAuthController::recoverThenWait(QString email) {
    QPointer self(this);
    std::shared_ptr<DeliveryAuthPort> port = m_port;
    co_await port->recover(email);
    if (!self)
        co_return;
    m_mode = DeliveryAuthMode::recoveryCode;
    m_info = instructionsSentMessage();
}

// Clears the error, information and mark and notifies before awaiting, so the page can show the
// busy state while the action runs.
QCoro::Task<> DeliveryAuthController::perform(std::function<QCoro::Task<>()> action) {
    if (m_busy || m_disposed || !action)
        co_return;
    QPointer self(this);
    m_busy = true;
    m_error.reset();
    m_invalidCredentials = false;
    m_info.reset();
    notify();

    std::optional<QString> error;
    bool invalidCredentials = false;
    try {
        QCoro::Task<> running = action();
        co_await running;
    } catch (const AuthError& failure) {
        if (failure.isRetryable()) {
            // The service failed (5xx) rather than refused: nothing the user typed is at fault.
            error = unavailableMessage();
        } else {
            // Credentials count as invalid on the exact code, or, when there is no code, on the
            // message compared in lower case. For example, code "" with "Invalid login
            // credentials" counts.
            const QString& code = failure.code();
            invalidCredentials =
                code == u"invalid_credentials"_s ||
                (code.isEmpty() && failure.message().toLower() == u"invalid login credentials"_s);
            // Both kinds of rate limit share one message. Every other refusal, invalid credentials
            // included, gets the general refusal line.
            if (code == u"over_email_send_rate_limit"_s || code == u"over_request_rate_limit"_s)
                error = tooManyRequestsMessage();
            else if (code == u"email_not_confirmed"_s)
                error = emailNotConfirmedMessage();
            else
                error = refusedMessage();
        }
    } catch (...) {
        error = unavailableMessage();
    }
    // If the controller was destroyed during the await, nothing is written or emitted.
    if (!self)
        co_return;
    // The mark is kept only when the mode at the end of the action is password.
    m_invalidCredentials = invalidCredentials && m_mode == DeliveryAuthMode::password;
    // On success the error stays cleared and `m_info` keeps what a send helper wrote, such as the
    // code-sent line.
    if (error)
        m_error = std::move(error);
    m_busy = false;
    notify();
}

void DeliveryAuthController::choose(DeliveryAuthMode mode) {
    if (m_busy || m_disposed)
        return;
    m_mode = mode;
    m_invalidCredentials = false;
    m_info.reset();
    m_error.reset();
    notify();
}

// The ticker is stopped before it is started again, so a send during a running cooldown begins a
// fresh 60-second count.
void DeliveryAuthController::startCooldown() {
    if (m_disposed)
        return;
    m_cooldown = cooldownSeconds;
    m_ticker->stop();
    m_ticker->start([this] { tick(); });
    notify();
}

// Counts down by one per tick and stops the ticker on reaching zero. From 60, the sixtieth tick
// reaches 0, stops the ticker, and sending is allowed again. A tick arriving at zero only
// notifies.
void DeliveryAuthController::tick() {
    if (m_cooldown > 0)
        --m_cooldown;
    if (m_cooldown == 0)
        m_ticker->stop();
    notify();
}
