#include "presentation/login/password_recovery_page.h"

#include "data/delivery_auth_port.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_form_field.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/delivery_theme.h"
#include "presentation/controls/delivery_top_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int formWidth = 440;

DeliveryTextField* hiddenField(const QString& objectName, const QString& label) {
    auto* field = new DeliveryTextField(DeliveryFieldDecoration{.label = label});
    field->setObjectName(objectName);
    field->lineEdit()->setEchoMode(QLineEdit::Password);
    field->lineEdit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                           Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    return field;
}

} // namespace

QString PasswordRecoveryPage::mismatchMessage() {
    return u"Saisissez deux mots de passe identiques d’au moins 8 caractères."_s;
}

QString PasswordRecoveryPage::refusedMessage() {
    return u"Modification refusée. Recommencez la récupération du compte."_s;
}

PasswordRecoveryPage::PasswordRecoveryPage(std::shared_ptr<DeliveryAuthPort> port,
                                           std::function<void()> onSaved, QWidget* parent)
    : QWidget(parent)
    , m_port(std::move(port))
    , m_onSaved(std::move(onSaved))
    , m_password(hiddenField(u"newPasswordField"_s, u"Nouveau mot de passe"_s))
    , m_confirmation(hiddenField(u"confirmPasswordField"_s, u"Confirmer le mot de passe"_s))
    , m_error(new QLabel)
    , m_save(new DeliveryButton(DeliveryButton::Variant::filled, u"Enregistrer le mot de passe"_s)) {
    setObjectName(u"passwordRecoveryPage"_s);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    m_error->setObjectName(u"errorLabel"_s);
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setContentsMargins(0, 10, 0, 0);
    DeliveryTheme::styleText(m_error, DeliveryTextStyle::bodyMedium, DeliveryColorRole::error);
    m_save->setObjectName(u"saveButton"_s);
    m_save->setMinimumHeight(48);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_confirmation->lineEdit(), &QLineEdit::returnPressed, this, [this] { save(); });

    auto* form = new QWidget;
    form->setObjectName(u"recoveryForm"_s);
    form->setMaximumWidth(formWidth);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DeliveryFormField(m_password));
    column->addWidget(new DeliveryFormField(m_confirmation));
    column->addWidget(m_error);
    column->addSpacing(20);
    column->addWidget(m_save);
    column->addStretch();

    auto* body = new QWidget;
    auto* bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(20, 8, 20, 24);
    bodyLayout->addStretch();
    bodyLayout->addWidget(form, 1);
    bodyLayout->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DeliveryTopBar(u"Nouveau mot de passe"_s));
    layout->addWidget(scroll, 1);
    render();
}

PasswordRecoveryPage::~PasswordRecoveryPage() = default;

QString PasswordRecoveryPage::error() const {
    return m_errorText;
}

QCoro::Task<> PasswordRecoveryPage::save() {
    if (m_saving)
        co_return;
    // As typed: spaces are part of a password.
    const QString password = m_password->text();
    if (password.size() < minimumPasswordLength || password != m_confirmation->text()) {
        m_errorText = mismatchMessage();
        render();
        co_return;
    }
    QPointer self(this);
    std::shared_ptr<DeliveryAuthPort> port = m_port;
    m_saving = true;
    m_errorText.clear();
    render();
    bool saved = false;
    try {
        co_await port->changePassword(password);
        saved = true;
    } catch (...) {
        saved = false;
    }
    if (!self)
        co_return;
    if (saved) {
        m_password->setText(QString());
        m_confirmation->setText(QString());
        // A copy: the callback usually replaces this page.
        const std::function<void()> onSaved = m_onSaved;
        m_saving = false;
        render();
        if (onSaved)
            onSaved();
        co_return;
    }
    m_errorText = refusedMessage();
    m_saving = false;
    render();
}

void PasswordRecoveryPage::render() {
    m_password->setEnabled(!m_saving);
    m_confirmation->setEnabled(!m_saving);
    m_save->setEnabled(!m_saving);
    m_error->setText(m_errorText);
    m_error->setVisible(!m_errorText.isEmpty());
}
