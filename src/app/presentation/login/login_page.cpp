/*
 * The sign-in screen: mode chips, the e-mail, name, password and code fields, messages, the submit
 * button, a cooldown line and "Mot de passe oublié ?", all inside a DeliveryLoginShell. A
 * DeliveryAuthController owned by the page holds the state. render() reads it on every changed
 * signal and decides which fields show and whether input is locked. submit() is a coroutine that
 * hands the field texts to the controller; after refused credentials it offers password help
 * through a dialog and switches mode according to the answer.
 */
#include "presentation/login/login_page.h"

#include "application/delivery_auth_controller.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/delivery_flow_layout.h"
#include "presentation/controls/delivery_form_field.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/login/delivery_login_shell.h"
#include "presentation/login/offer_delivery_password_help.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Limit, in characters, on the sign-up first-name and last-name fields.
constexpr int maximumNameLength = 120;

struct ChipChoice {
    DeliveryAuthMode mode;
    const char16_t* objectName;
    const char16_t* text;
};

// render() matches chips to this array by index, so m_chips must be filled in this same order.
constexpr ChipChoice chipChoices[] = {
    {DeliveryAuthMode::password, u"passwordChip", u"Mot de passe"},
    {DeliveryAuthMode::emailOtp, u"emailOtpChip", u"Code par e-mail"},
    {DeliveryAuthMode::signup, u"signupChip", u"Créer un compte"},
};

// In any code-entry mode the button reads "Vérifier le code". Otherwise signup, emailOtp and
// recovery each have their own text, and any other mode reads "Se connecter".
QString submitText(DeliveryAuthMode mode) {
    if (isDeliveryCodeMode(mode))
        return u"Vérifier le code"_s;
    switch (mode) {
    case DeliveryAuthMode::signup:
        return u"Créer le compte"_s;
    case DeliveryAuthMode::emailOtp:
        return u"Recevoir mon code"_s;
    case DeliveryAuthMode::recovery:
        return u"Recevoir les instructions"_s;
    default:
        return u"Se connecter"_s;
    }
}

} // namespace

QString LoginPage::signInTitle() {
    return u"Connexion à Trevando"_s;
}

QString LoginPage::createPasswordTitle() {
    return u"Créer mon mot de passe"_s;
}

LoginPage::LoginPage(std::shared_ptr<DeliveryAuthPort> port, DeliveryAuthMode mode,
                     std::unique_ptr<DeliveryTicker> ticker, QWidget* parent)
    : QWidget(parent)
    , m_port(port)
    , m_controller(new DeliveryAuthController(std::move(port), mode, std::move(ticker), this)) {
    setObjectName(u"loginPage"_s);
    QList<QWidget*> content;

    auto* chipRow = new QWidget;
    chipRow->setObjectName(u"modeChips"_s);
    auto* chips = new DeliveryFlowLayout(chipRow, 8, DeliveryFlowLayout::Alignment::centre);
    for (const ChipChoice& choice : chipChoices) {
        auto* chip = new DeliveryChip(DeliveryChip::Kind::choice, QString::fromUtf16(choice.text));
        chip->setObjectName(QString::fromUtf16(choice.objectName));
        const DeliveryAuthMode chipMode = choice.mode;
        // The mode is copied into the lambda so each chip chooses its own mode.
        connect(chip, &QPushButton::clicked, this, [this, chipMode] { chooseMode(chipMode); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    content.append(chipRow);

    m_email = addField(u"emailField"_s, u"E-mail"_s, content);
    // Keyboard hints for the e-mail: e-mail characters, no automatic capitals and no predictions.
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                             Qt::ImhNoPredictiveText);
    m_firstName = addField(u"firstNameField"_s, u"Prénom"_s, content);
    m_firstName->lineEdit()->setMaxLength(maximumNameLength);
    m_lastName = addField(u"lastNameField"_s, u"Nom"_s, content);
    m_lastName->lineEdit()->setMaxLength(maximumNameLength);

    m_signupNote =
        deliveryTextLabel(u"signupNote"_s, DeliveryTextStyle::bodySmall, DeliveryColorRole::onSurfaceVariant);
    m_signupNote->setText(u"Créer le compte ne crée aucun workspace et ne donne aucun accès aux commandes. "
                          u"L’invitation détermine votre équipe et vos boutiques."_s);
    m_signupNote->setContentsMargins(0, 8, 0, 0);
    content.append(m_signupNote);

    m_password = addField(u"passwordField"_s, u"Mot de passe"_s, content);
    m_password->lineEdit()->setEchoMode(QLineEdit::Password);
    m_password->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                                Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_code = addField(u"codeField"_s, u"Code reçu par e-mail"_s, content);
    m_code->lineEdit()->setEchoMode(QLineEdit::Password);
    m_code->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                            Qt::ImhNoPredictiveText);
    // Enter submits only from the password and code fields.
    for (DeliveryTextField* field : {m_password, m_code})
        connect(field->lineEdit(), &QLineEdit::returnPressed, this, [this] { submit(); });

    m_error = deliveryTextLabel(u"errorLabel"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::error);
    m_error->setContentsMargins(0, 10, 0, 0);
    content.append(m_error);
    m_info = deliveryTextLabel(u"infoLabel"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::primary);
    m_info->setContentsMargins(0, 10, 0, 0);
    content.append(m_info);

    auto* submitSpace = new QWidget;
    auto* submitLayout = new QVBoxLayout(submitSpace);
    submitLayout->setContentsMargins(0, 16, 0, 0);
    m_submit = new DeliveryButton(DeliveryButton::Variant::filled, u"login"_s, submitText(mode));
    m_submit->setObjectName(u"submitButton"_s);
    m_submit->setMinimumHeight(48);
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    submitLayout->addWidget(m_submit);
    content.append(submitSpace);

    m_cooldown = deliveryTextLabel(u"cooldownLabel"_s, DeliveryTextStyle::bodySmall,
                                   DeliveryColorRole::onSurfaceVariant);
    m_cooldown->setAlignment(Qt::AlignCenter);
    m_cooldown->setContentsMargins(0, 8, 0, 0);
    content.append(m_cooldown);

    m_forgot = new DeliveryButton(DeliveryButton::Variant::text, u"Mot de passe oublié ?"_s);
    m_forgot->setObjectName(u"forgotButton"_s);
    connect(m_forgot, &QPushButton::clicked, this, [this] { chooseMode(DeliveryAuthMode::recovery); });
    auto* forgotRow = new QWidget;
    auto* forgotLayout = new QHBoxLayout(forgotRow);
    forgotLayout->setContentsMargins(0, 4, 0, 0);
    forgotLayout->addStretch();
    forgotLayout->addWidget(m_forgot);
    forgotLayout->addStretch();
    content.append(forgotRow);

    m_shell = new DeliveryLoginShell(
        signInTitle(), u"Propriétaire ou membre d’équipe : utilisez votre compte Zennara."_s, content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);

    connect(m_controller, &DeliveryAuthController::changed, this, &LoginPage::render);
    render();
}

LoginPage::~LoginPage() {
    // No notification may reach this page while its children are being destroyed.
    m_controller->dispose();
}

// Each field is wrapped in a DeliveryFormField before it is added; render() shows and hides fields
// through their parentWidget() rather than the field itself.
DeliveryTextField* LoginPage::addField(const QString& objectName, const QString& label,
                                       QList<QWidget*>& content) {
    auto* field = new DeliveryTextField(DeliveryFieldDecoration{.label = label});
    field->setObjectName(objectName);
    content.append(new DeliveryFormField(field));
    return field;
}

QString LoginPage::title() const {
    return m_shell->title();
}

// Resets the "Créer mon mot de passe" heading and empties the password and code before the
// controller switches mode, so secrets typed in one mode never carry into another.
void LoginPage::chooseMode(DeliveryAuthMode mode) {
    m_createPasswordHeading = false;
    clearSecrets();
    m_controller->choose(mode);
    // The controller notifies only when it took the choice; the heading changed in any case.
    render();
}

void LoginPage::clearSecrets() {
    m_password->setText(QString());
    m_code->setText(QString());
}

// Ignored while the help dialog is pending or the controller is busy, so repeated clicks or Enter
// presses start at most one request. The field texts are read before the first await. self becomes
// null if the page is destroyed while suspended, and each resumption checks it before touching
// members.
QCoro::Task<> LoginPage::submit() {
    if (m_helpPending || m_controller->isBusy())
        co_return;
    QPointer self(this);
    const QString code = m_code->text();
    const QString email = m_email->text();
    const QString firstName = m_firstName->text();
    const QString lastName = m_lastName->text();
    const QString password = m_password->text();
    QCoro::Task<> submitting = m_controller->submit(code, email, firstName, lastName, password);
    co_await submitting;
    if (!self)
        co_return;

    // On refused credentials, m_helpPending locks the form while the help question is open. The
    // address is trimmed and lowercased before the offer. A failed offer counts as no answer,
    // which leaves the mode and fields as they were.
    if (m_controller->hasInvalidCredentials()) {
        m_helpPending = true;
        render();
        const QString address = m_email->text().trimmed().toLower();
        std::optional<DeliveryPasswordHelp> help;
        try {
            QCoro::Task<std::optional<DeliveryPasswordHelp>> offer =
                offerDeliveryPasswordHelp(this, address, m_port);
            help = co_await offer;
        } catch (...) {
            help.reset();
        }
        if (!self)
            co_return;
        // createAccount leads to signup and any other help to recovery. The heading is set after
        // chooseMode() because chooseMode() resets it; createAccount and createVerified both show
        // "Créer mon mot de passe".
        if (help) {
            chooseMode(*help == DeliveryPasswordHelp::createAccount ? DeliveryAuthMode::signup
                                                                    : DeliveryAuthMode::recovery);
            m_createPasswordHeading =
                *help == DeliveryPasswordHelp::createAccount || *help == DeliveryPasswordHelp::createVerified;
        }
        m_helpPending = false;
        render();
    } else if (!m_controller->error()) {
        clearSecrets();
        // A code was sent: the next thing to type is the code.
        if (m_controller->needsCode() && m_code->isVisibleTo(this))
            m_code->setFocus(Qt::OtherFocusReason);
    }
}

void LoginPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // std::exchange returns false only on the first show, so the e-mail field gets focus once and
    // later shows keep whatever focus the user left.
    if (!std::exchange(m_focusPlaced, true))
        m_email->setFocus(Qt::OtherFocusReason);
}

// Recomputes the whole form from the controller and the page's own flags. Input is locked while
// the controller is busy or the help dialog is pending. The e-mail is also read-only while a code
// is awaited, so the address cannot change after a code was sent to it.
void LoginPage::render() {
    const DeliveryAuthController& state = *m_controller;
    const DeliveryAuthMode mode = state.mode();
    const bool locked = state.isBusy() || m_helpPending;
    const bool codeMode = state.needsCode();

    m_shell->setTitle(m_createPasswordHeading ? createPasswordTitle() : signInTitle());
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        m_chips[i]->setChecked(chipChoices[i].mode == mode);
        m_chips[i]->setEnabled(!locked);
    }

    m_email->lineEdit()->setReadOnly(locked || codeMode);
    const bool signup = mode == DeliveryAuthMode::signup;
    // The name fields and the sign-up note show only in signup mode. The password shows in
    // password and signup modes, and the code field whenever a code is needed.
    for (DeliveryTextField* name : {m_firstName, m_lastName}) {
        name->parentWidget()->setVisible(signup);
        name->setEnabled(!locked);
    }
    m_signupNote->setVisible(signup);

    m_password->parentWidget()->setVisible(mode == DeliveryAuthMode::password || signup);
    m_password->setEnabled(!locked);
    m_code->parentWidget()->setVisible(codeMode);
    m_code->setEnabled(!locked);

    m_error->setText(state.error().value_or(QString()));
    m_error->setVisible(state.error().has_value());
    m_info->setText(state.info().value_or(QString()));
    m_info->setVisible(state.info().has_value());

    // While locked, the button reads "Patientez…" instead of the mode's text.
    m_submit->setText(locked ? u"Patientez…"_s : submitText(mode));
    m_submit->setEnabled(!locked);
    // The cooldown line shows only above zero; for example, a cooldown of 30 reads "Nouvelle
    // demande dans 30 s.".
    m_cooldown->setText(u"Nouvelle demande dans "_s + QString::number(state.cooldown()) + u" s."_s);
    m_cooldown->setVisible(state.cooldown() > 0);
    m_forgot->setEnabled(!locked);
}
