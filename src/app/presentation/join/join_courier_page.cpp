/*
 * Shows one courier invitation and lets the user accept it with their names, continue once joined,
 * switch account or leave. The page takes ownership of the DeliveryInvitationJoin controller and
 * builds its widgets once in the constructor. render() re-reads the controller on every changed
 * signal, so visibility and enabled state follow the controller alone. Accepting hands the name
 * fields to the controller. A joined signal, the back button, "Continuer" and "Quitter cette
 * invitation" all lead to finish(), which runs the done callback at most once.
 */
#include "presentation/join/join_courier_page.h"

#include "application/delivery_invitation_join.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_form_field.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/delivery_text_label.h"
#include "presentation/controls/delivery_top_bar.h"
#include "presentation/controls/material_icon.h"
#include "presentation/controls/theme_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QString JoinCourierPage::title() {
    return u"Rejoindre les livreurs"_s;
}

JoinCourierPage::JoinCourierPage(DeliveryInvitationJoin* join, std::function<void()> signOut,
                                 std::function<void()> done, QWidget* parent)
    : QWidget(parent)
    , m_join(join)
    , m_signOut(std::move(signOut))
    , m_done(std::move(done))
    , m_bar(new DeliveryTopBar(title()))
    , m_progress(new DeliveryProgressLine)
    , m_invitationBox(new QWidget)
    , m_workspace(
          deliveryTextLabel(u"joinWorkspace"_s, DeliveryTextStyle::titleMedium, DeliveryColorRole::onSurface))
    , m_store(deliveryTextLabel(u"joinStore"_s, DeliveryTextStyle::bodyLarge, DeliveryColorRole::onSurface))
    , m_names(new QWidget)
    , m_firstName(new DeliveryTextField({.label = u"Prénom"_s}))
    , m_lastName(new DeliveryTextField({.label = u"Nom"_s}))
    , m_accept(new DeliveryButton(DeliveryButton::Variant::filled, u"Accepter cette invitation"_s))
    , m_continue(new DeliveryButton(DeliveryButton::Variant::filled, u"Continuer"_s))
    , m_error(deliveryTextLabel(u"joinError"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::error))
    , m_otherAccount(new DeliveryButton(DeliveryButton::Variant::text, u"Utiliser un autre compte"_s))
    , m_leave(new DeliveryButton(DeliveryButton::Variant::text, u"Quitter cette invitation"_s)) {
    setObjectName(u"joinCourierPage"_s);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // From here on the page owns the controller, so the controller is destroyed with the page; the
    // destructor disconnects it before that happens.
    m_join->setParent(this);

    m_bar->setObjectName(u"joinTopBar"_s);
    m_bar->setBackVisible(true);
    connect(m_bar, &DeliveryTopBar::backClicked, this, &JoinCourierPage::finish);
    m_progress->setObjectName(u"joinProgress"_s);
    m_progress->setFixedHeight(2);
    // The 2-pixel progress line keeps its height when hidden. Without this, the content below
    // would shift up and down each time the controller turns busy or idle.
    QSizePolicy keepRoom = m_progress->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keepRoom);

    // What the invitation opens.
    auto* card = new ThemeCard;
    card->setObjectName(u"joinInvitationCard"_s);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(MaterialIcon::label(u"storefront"_s, 28, DeliveryColorRole::primary), 0, Qt::AlignTop);
    auto* identity = new QVBoxLayout;
    identity->setSpacing(4);
    identity->addWidget(m_workspace);
    identity->addWidget(m_store);
    heading->addLayout(identity, 1);
    card->contentLayout()->addLayout(heading);
    card->contentLayout()->addWidget(deliveryTextLabel(
        u"joinNote"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant,
        u"Votre accès limité concerne cette boutique et l’équipe Livreurs. Il ne vous donne aucun accès "
        u"général à Zennara, aux autres workspaces, à la facturation ou aux confirmations de fonds."_s));

    m_firstName->setObjectName(u"joinFirstName"_s);
    m_lastName->setObjectName(u"joinLastName"_s);
    // Both name fields use the controller's length limit, and Enter in either one clicks
    // "Accepter". A click on a disabled button does nothing, so Enter is ignored while busy.
    for (DeliveryTextField* field : {m_firstName, m_lastName}) {
        field->lineEdit()->setMaxLength(DeliveryInvitationJoin::maximumNameLength);
        connect(field->lineEdit(), &QLineEdit::returnPressed, m_accept, &QPushButton::click);
    }
    // The fields are prefilled once from the controller; later renders do not overwrite what the
    // user types.
    m_firstName->setText(m_join->firstName());
    m_lastName->setText(m_join->lastName());
    auto* names = new QVBoxLayout(m_names);
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(0);
    names->addWidget(new DeliveryFormField(m_firstName));
    names->addWidget(new DeliveryFormField(m_lastName));
    names->addSpacing(12);
    names->addWidget(m_accept);

    auto* invitation = new QVBoxLayout(m_invitationBox);
    invitation->setContentsMargins(0, 0, 0, 0);
    invitation->setSpacing(8);
    invitation->addWidget(card);
    invitation->addWidget(m_names);
    invitation->addWidget(m_continue);

    m_accept->setObjectName(u"joinAccept"_s);
    m_continue->setObjectName(u"joinContinue"_s);
    m_otherAccount->setObjectName(u"joinOtherAccount"_s);
    m_leave->setObjectName(u"joinLeave"_s);
    // The raw field texts go to the controller; any checking happens there, and its outcome comes
    // back through changed or joined.
    connect(m_accept, &QPushButton::clicked, this,
            [this] { m_join->accept(m_firstName->text(), m_lastName->text()); });
    connect(m_continue, &QPushButton::clicked, this, &JoinCourierPage::finish);
    // Without a signOut callback, the button stays visible but does nothing.
    connect(m_otherAccount, &QPushButton::clicked, this, [this] {
        if (m_signOut)
            m_signOut();
    });
    connect(m_leave, &QPushButton::clicked, this, &JoinCourierPage::finish);

    auto* column = new QWidget;
    column->setObjectName(u"joinColumn"_s);
    column->setMaximumWidth(maximumColumnWidth);
    auto* content = new QVBoxLayout(column);
    content->setContentsMargins(0, 16, 0, 16);
    content->setSpacing(12);
    content->addWidget(m_invitationBox);
    content->addWidget(m_error);
    auto* textButtons = new QVBoxLayout;
    textButtons->setSpacing(4);
    textButtons->addWidget(m_otherAccount, 0, Qt::AlignLeft);
    textButtons->addWidget(m_leave, 0, Qt::AlignLeft);
    content->addLayout(textButtons);
    content->addStretch();

    auto* centred = new QWidget;
    auto* centre = new QHBoxLayout(centred);
    centre->setContentsMargins(16, 0, 16, 0);
    centre->addWidget(column);
    // Only the column scrolls; the top bar and progress line above it stay in place.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(centred);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_progress);
    layout->addWidget(scroll, 1);

    // render() runs once before load() so the page starts in the controller's current state. What
    // load() produces arrives later through changed and, on joining, through joined.
    connect(m_join, &DeliveryInvitationJoin::changed, this, &JoinCourierPage::render);
    connect(m_join, &DeliveryInvitationJoin::joined, this, &JoinCourierPage::finish);
    render();
    m_join->load();
}

JoinCourierPage::~JoinCourierPage() {
    // The controller is a child, so it is destroyed only after this body, in QObject's destructor.
    // Disconnecting first keeps its signals from reaching render() or finish() on a half-destroyed
    // page.
    disconnect(m_join, nullptr, this, nullptr);
}

// Rebuilds every visible state from the controller. With no invitation, only the error line and
// the two text buttons remain. With an invitation, the name fields and "Accepter" show until
// isAccepted() turns true; after that only "Continuer" shows. While busy, every button and name
// field is disabled.
void JoinCourierPage::render() {
    const bool busy = m_join->isBusy();
    const std::optional<Record>& invitation = m_join->invitation();
    m_progress->setVisible(busy);
    m_invitationBox->setVisible(invitation.has_value());
    if (invitation) {
        m_workspace->setText(u"Workspace : "_s + textOf(*invitation, u"workspace_name"));
        m_store->setText(u"Boutique : "_s + textOf(*invitation, u"store_name"));
    }
    const bool accepted = m_join->isAccepted();
    m_names->setVisible(invitation && !accepted);
    m_continue->setVisible(invitation && accepted);
    m_firstName->setEnabled(!busy);
    m_lastName->setEnabled(!busy);
    m_accept->setEnabled(!busy);
    m_continue->setEnabled(!busy);
    m_otherAccount->setEnabled(!busy);
    m_leave->setEnabled(!busy);
    m_error->setText(m_join->error());
    // With no error, the label is hidden rather than left blank, so it takes up no space.
    m_error->setVisible(!m_join->error().isEmpty());
}

void JoinCourierPage::finish() {
    // Once: the back button and the page's own buttons may race with the page's closing.
    if (m_finished)
        return;
    m_finished = true;
    if (m_done)
        m_done();
}
