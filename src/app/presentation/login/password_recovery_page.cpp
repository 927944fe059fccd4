/*
 * Builds the new-password form and hands its two inputs to a DeliveryNewPasswordController, which
 * holds the saving state and the error text. Each changed signal from the controller re-renders
 * the page: the inputs and the button are disabled while saving, and the error label shows only
 * when the controller's error is non-empty. A successful save clears both inputs and then runs the
 * callback given at construction.
 */
#include "presentation/login/password_recovery_page.h"

#include "application/delivery_new_password_controller.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_form_field.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/delivery_top_bar.h"
#include "presentation/theme/delivery_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Upper bound on the form column's width; the stretches on both sides of it centre the column on
// wide windows.
constexpr int formWidth = 440;

// Builds a labelled input that masks what is typed and asks input methods not to predict,
// capitalise or store the text.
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
    return DeliveryNewPasswordController::mismatchMessage();
}

QString PasswordRecoveryPage::refusedMessage() {
    return DeliveryNewPasswordController::refusedMessage();
}

// The controller is parented to the page, so Qt deletes it with the page; the other widgets get
// their parents later, when the layouts take them.
PasswordRecoveryPage::PasswordRecoveryPage(std::shared_ptr<DeliveryAuthPort> port,
                                           std::function<void()> onSaved, QWidget* parent)
    : QWidget(parent)
    , m_controller(new DeliveryNewPasswordController(std::move(port), this))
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
    connect(m_controller, &DeliveryNewPasswordController::changed, this, &PasswordRecoveryPage::render);
    // Both the button and Return in the confirmation input start save() without awaiting it;
    // save() ignores calls made while a save is running.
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
    // Shows the initial state before any change signal arrives.
    render();
}

PasswordRecoveryPage::~PasswordRecoveryPage() = default;

bool PasswordRecoveryPage::isSaving() const {
    return m_controller->isSaving();
}

QString PasswordRecoveryPage::error() const {
    return m_controller->error();
}

QCoro::Task<> PasswordRecoveryPage::save() {
    if (m_controller->isSaving())
        co_return;
    // The page may be deleted while the controller's save is awaited; the QPointer tells the code
    // after the await whether this is still alive.
    QPointer self(this);
    const bool saved = co_await m_controller->save(m_password->text(), m_confirmation->text());
    if (!self || !saved)
        co_return;
    // Cleared only after a successful save; on failure both texts are kept.
    m_password->setText(QString());
    m_confirmation->setText(QString());
    // A copy: the callback usually replaces this page.
    const std::function<void()> onSaved = m_onSaved;
    if (onSaved)
        onSaved();
}

void PasswordRecoveryPage::render() {
    const bool saving = m_controller->isSaving();
    m_password->setEnabled(!saving);
    m_confirmation->setEnabled(!saving);
    m_save->setEnabled(!saving);
    m_error->setText(m_controller->error());
    // An empty error hides the label, so it takes no room in the column.
    m_error->setVisible(!m_controller->error().isEmpty());
}
