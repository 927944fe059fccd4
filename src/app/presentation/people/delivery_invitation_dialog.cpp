/*
 * Creates a shop invitation, keeping all editable state in a DeliveryInvitationForm (m_form)
 * rather than in the widgets. Typing, role picks and the cash switch write into m_form. The role
 * and cash handlers then call render(), which rebuilds every label, visibility and enabled flag
 * from m_form and m_scope. create() asks the form to start a creation, and the run() coroutine
 * awaits the people service and hands the answer back to the form. While a workspace controller
 * exists, each of its changes is fed to setScope. heightForWidth and sizeHint size the dialog for
 * the navigator, capped at 680 px.
 */
#include "presentation/people/delivery_invitation_dialog.h"

#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_form_field.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/people/delivery_invitation_result.h"
#include "presentation/people/delivery_invitation_role_fields.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// These values are used both by the layout margins and by heightForWidth's sum, so the two stay in
// step only if they change together.
constexpr int marginX = 24;
constexpr int marginTop = 20;
constexpr int marginBottom = 16;
constexpr int gap = 12;
constexpr int maximumDialogHeight = 680;
} // namespace

DeliveryInvitationDialog::DeliveryInvitationDialog(DeliveryWorkspace* workspace, Record scope,
                                                   QWidget* parent)
    : DeliveryDialogOf<bool>(parent)
    , m_people(workspace ? workspace->people() : DeliveryPeople())
    , m_scope(std::move(scope))
    , m_form(DeliveryInvitationForm::forScope(m_scope)) {
    setObjectName(u"delivery-invitation-dialog"_s);
    setSurface(Surface::solid);
    setMaximumWidth(maximumContentWidth + 2 * marginX);
    setMaximumHeight(maximumDialogHeight);
    // What the user typed is not lost to a stray click outside.
    setBarrierDismissible(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(marginX, marginTop, marginX, marginBottom);
    layout->setSpacing(gap);
    m_title = new QLabel(u"Inviter dans cette boutique"_s, this);
    m_title->setObjectName(u"dialogTitle"_s);
    DeliveryTheme::styleText(m_title, DeliveryTextStyle::titleLarge);
    layout->addWidget(m_title);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    m_content = new QWidget;
    m_content->setObjectName(u"delivery-invitation-content"_s);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Created empty; render() fills these lines from the scope.
    m_workspaceLine = deliveryTextLabel(u"invitation-workspace"_s, DeliveryTextStyle::bodyMedium,
                                        DeliveryColorRole::onSurface);
    m_storeLine =
        deliveryTextLabel(u"invitation-store"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurface);
    column->addWidget(m_workspaceLine);
    column->addWidget(m_storeLine);
    column->addWidget(deliveryTextLabel(
        u"invitation-note"_s, DeliveryTextStyle::bodySmall, DeliveryColorRole::onSurfaceVariant,
        u"La personne utilise son compte Zennara existant ou crée son compte avec l’adresse invitée, puis "
        u"remplit "
        u"le formulaire employé commun. Aucun formulaire CEO. Le suivi Pendrova reste limité et consenti."_s));
    m_rights =
        deliveryTextLabel(u"invitation-rights"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::error,
                          u"Vos droits sur cette boutique doivent être vérifiés."_s);
    column->addWidget(m_rights);

    m_inputs = new QWidget(m_content);
    auto* inputs = new QVBoxLayout(m_inputs);
    inputs->setContentsMargins(0, 0, 0, 0);
    inputs->setSpacing(4);
    m_email = new DeliveryTextField(DeliveryFieldDecoration{.label = u"E-mail de la personne invitée"_s,
                                                            .leadingIcon = u"mail_outline"_s});
    m_email->setObjectName(u"invitation-email"_s);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // Every keystroke is mirrored into the form's address.
    connect(m_email, &DeliveryTextField::textChanged, this,
            [this](const QString& text) { m_form.email = text; });
    // Return in the address field behaves like the create button.
    connect(m_email->lineEdit(), &QLineEdit::returnPressed, this, &DeliveryInvitationDialog::create);
    inputs->addWidget(new DeliveryFormField(m_email, m_inputs));
    // The role fields only report choices; the dialog applies them to the form and pushes the
    // result back through setState in render().
    m_roles = new DeliveryInvitationRoleFields([this](DeliveryInvitationRole role) { chooseRole(role); },
                                               [this](bool on) { setReceiveCash(on); }, m_inputs);
    inputs->addWidget(m_roles);
    inputs->addSpacing(4);
    inputs->addWidget(deliveryTextLabel(
        u"invitation-scope-note"_s, DeliveryTextStyle::bodySmall, DeliveryColorRole::onSurfaceVariant,
        u"L’accès concerne uniquement cette boutique. Vérifiez le rôle avant de créer l’invitation."_s));
    column->addWidget(m_inputs);
    m_error =
        deliveryTextLabel(u"invitation-error"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::error);
    column->addWidget(m_error);
    // An empty slot where render() inserts the result view once an invitation exists.
    m_resultSlot = new QVBoxLayout;
    m_resultSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_resultSlot);
    column->addStretch(1);
    m_scroll->setWidget(m_content);
    layout->addWidget(m_scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_close = new DeliveryButton(DeliveryButton::Variant::text, u"Annuler"_s, this);
    m_close->setObjectName(u"invitation-close"_s);
    // Ignored while a creation runs. The dialog's value is whether a result exists, so "Annuler"
    // before creating gives false and "Terminer" after gives true.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_form.busy)
            done(m_form.result.has_value());
    });
    actions->addWidget(m_close);
    m_create = new DeliveryButton(DeliveryButton::Variant::filled, u"Créer l’invitation"_s, this);
    m_create->setObjectName(u"invitation-create"_s);
    connect(m_create, &QPushButton::clicked, this, &DeliveryInvitationDialog::create);
    actions->addWidget(m_create);
    layout->addLayout(actions);

    if (workspace && workspace->controller()) {
        // The live scope: the shop-change rule needs every notification, not the scope of the opening.
        const QPointer<DeliveryController> controller(workspace->controller());
        // The controller is held through a QPointer so a destroyed controller is skipped. A state
        // without a scope is passed on as an empty Record.
        connect(controller, &DeliveryController::changed, this, [this, controller] {
            if (controller)
                setScope(controller->state().scope.value_or(Record()));
        });
    }
    render();
}

DeliveryInvitationDialog::~DeliveryInvitationDialog() = default;

void DeliveryInvitationDialog::setScope(const Record& scope) {
    m_scope = scope;
    // When applyScope reports true, the form's address is written back so the field and the form
    // agree.
    if (m_form.applyScope(scope))
        m_email->setText(m_form.email);
    render();
}

void DeliveryInvitationDialog::chooseRole(DeliveryInvitationRole role) {
    // Role changes are refused while a creation runs.
    if (m_form.busy)
        return;
    m_form.chooseRole(role);
    render();
}

void DeliveryInvitationDialog::setReceiveCash(bool receiveCash) {
    if (m_form.busy)
        return;
    // The cash right is kept only for a Manager: true while Supervisor is chosen is stored as
    // false.
    m_form.receiveCash = receiveCash && m_form.role == DeliveryInvitationRole::manager;
    render();
}

void DeliveryInvitationDialog::create() {
    // Once a result exists, neither the button nor Return starts another creation.
    if (m_form.result)
        return;
    // An empty creation means the form refused to start. render() runs in both cases so that busy
    // or error state shows.
    std::optional<DeliveryInvitationForm::Creation> creation = m_form.startCreation(m_scope);
    render();
    if (creation)
        run(std::move(*creation));
}

QCoro::Task<> DeliveryInvitationDialog::run(DeliveryInvitationForm::Creation creation) {
    const QPointer<DeliveryInvitationDialog> self(this);
    std::optional<Record> answer;
    // Any exception, whether from starting the request or from awaiting it, leaves `answer` empty.
    try {
        QCoro::Task<Record> requesting =
            m_people.requestInvitation(creation.scope, creation.email, creation.role, creation.receiveCash);
        answer = co_await std::move(requesting);
    } catch (...) {
        // Every failure reads the same: the creation is not confirmed.
        answer.reset();
    }
    // The dialog may be destroyed during the await; the QPointer stops run() before it touches
    // members.
    if (!self)
        co_return;
    // The creation goes back together with the answer, which is empty on failure, and the form
    // decides what to keep.
    m_form.finishCreation(creation, answer);
    render();
}

void DeliveryInvitationDialog::render() {
    const bool allowed = m_form.key.allowed;
    const QJsonValue workspaceName = m_scope.value(u"workspace_name");
    m_workspaceLine->setText(u"Workspace : "_s +
                             (workspaceName.isString() ? workspaceName.toString() : u"Espace autorisé"_s));
    m_storeLine->setText(u"Boutique : "_s + textOf(m_scope, u"store_name"));
    m_rights->setVisible(!allowed);

    const bool hasResult = m_form.result.has_value();
    // After creation the inputs are hidden, leaving only the result.
    m_inputs->setVisible(!hasResult);
    const bool editable = allowed && !m_form.busy;
    m_email->setEnabled(editable);
    m_roles->setState(m_form.role, m_form.receiveCash, editable);
    m_error->setText(m_form.error.value_or(QString()));
    m_error->setVisible(m_form.error.has_value());

    // The result view is made once per created invitation.
    const std::optional<Record> shown = hasResult && allowed ? m_form.result : std::nullopt;
    // Comparing with the last shown answer rebuilds the view only when the answer changes, so
    // repeated renders keep the same view and its copy mark.
    if (shown != m_shownResult) {
        delete m_resultView;
        m_resultView = nullptr;
        if (shown)
            m_resultView = new DeliveryInvitationResult(m_scope, *shown, m_form.role, m_people, m_content);
        if (m_resultView) {
            m_resultSlot->addWidget(m_resultView);
            // Shown now rather than on the layout's next turn, so that the height below counts it.
            m_resultView->show();
        }
        m_shownResult = shown;
    }

    m_close->setText(hasResult ? u"Terminer"_s : u"Annuler"_s);
    m_close->setEnabled(!m_form.busy);
    m_create->setVisible(!hasResult);
    m_create->setText(m_form.busy ? u"Création…"_s : u"Créer l’invitation"_s);
    m_create->setEnabled(m_form.canCreate());
    // Escape is refused while busy, just as the close button is.
    setEscapeDismissible(!m_form.busy);
    // The result changes the height after the navigator placed the dialog: it places it again.
    updateGeometry();
}

int DeliveryInvitationDialog::heightForWidth(int width) const {
    // Example: width 600 is clamped to the 488 maximum (440 + 2 × 24), leaving 440 inside. Before
    // the dialog is shown, 16 px more is taken off for a scroll bar, giving 424.
    const int inner = std::max(0, std::min(width, maximumWidth()) - 2 * marginX);
    // Measured at the viewport's width once shown (the scroll bar takes its share), and never below the
    // content's minimum, which the scroll area does not go under.
    const int contentWidth = m_scroll->isVisible() ? m_scroll->viewport()->width() : std::max(0, inner - 16);
    QLayout* content = m_content->layout();
    const int measured = std::max(content->hasHeightForWidth() ? content->totalHeightForWidth(contentWidth)
                                                               : content->totalSizeHint().height(),
                                  content->totalMinimumSize().height());
    // The action row is the last item added to the dialog's layout.
    const int actions = layout()->itemAt(layout()->count() - 1)->sizeHint().height();
    // The larger of hint and actual height covers a title already laid out taller than its hint.
    const int title = std::max(m_title->sizeHint().height(), m_title->height());
    // The dialog's own padding (the frame's) comes on top of its layout's margins.
    const QMargins padding = contentsMargins();
    // Content taller than the remaining room is left to the scroll area, since the total never
    // exceeds 680.
    return std::min(maximumDialogHeight, padding.top() + marginTop + title + gap + measured +
                                             2 * m_scroll->frameWidth() + gap + actions + marginBottom +
                                             padding.bottom());
}

QSize DeliveryInvitationDialog::sizeHint() const {
    // The preferred width is the full maximum, 440 + 2 × 24 = 488.
    const int width = maximumContentWidth + 2 * marginX;
    return {width, heightForWidth(width)};
}
