/*
 * Implements the dialog that asks for an invitation link or code and ends with the token
 * DeliveryInvitationLink::parse extracts. "Continuer" and Enter both call confirm. Input that does
 * not parse shows the error line and keeps the dialog open, and "Annuler" dismisses it with no
 * token. error() exposes the message only while it is shown.
 */
#include "presentation/join/invitation_entry_dialog.h"

#include "domain/links/delivery_invitation_link.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_form_field.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/delivery_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int margin = 24;
} // namespace

QString InvitationEntryDialog::title() {
    return u"Rejoindre une équipe Livreurs"_s;
}

QString InvitationEntryDialog::invalidMessage() {
    return u"Lien ou code Trevando non valide."_s;
}

InvitationEntryDialog::InvitationEntryDialog(QWidget* parent)
    : DeliveryDialogOf<QString>(parent)
    , m_field(new DeliveryTextField({.label = u"Invitation Trevando"_s}))
    , m_error(deliveryTextLabel(u"invitationEntryError"_s, DeliveryTextStyle::bodyMedium,
                                DeliveryColorRole::error))
    , m_cancel(new DeliveryButton(DeliveryButton::Variant::text, u"Annuler"_s))
    , m_continue(new DeliveryButton(DeliveryButton::Variant::filled, u"Continuer"_s)) {
    setObjectName(u"invitation-entry-dialog"_s);
    setSurface(Surface::solid);
    setMaximumWidth(maximumContentWidth + 2 * margin);

    QLabel* heading = deliveryTextLabel(u"invitationEntryTitle"_s, DeliveryTextStyle::titleLarge,
                                        DeliveryColorRole::onSurface, title());
    QLabel* text = deliveryTextLabel(
        u"invitationEntryText"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant,
        u"Collez le lien ou le code d’invitation transmis par le propriétaire."_s);

    // The token is a bearer secret: never shown, never offered to completion or suggestions.
    m_field->setObjectName(u"invitationEntryField"_s);
    QLineEdit* edit = m_field->lineEdit();
    // Password echo keeps the pasted token hidden on screen.
    edit->setEchoMode(QLineEdit::Password);
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                              Qt::ImhNoAutoUppercase);
    // Enter runs the same check as "Continuer".
    connect(edit, &QLineEdit::returnPressed, this, &InvitationEntryDialog::confirm);
    // Its line is kept while hidden: the dialog is sized once, when it opens.
    QSizePolicy keepRoom = m_error->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_error->setSizePolicy(keepRoom);
    // The text is set while hidden, so the reserved line already has the message's height.
    m_error->setText(invalidMessage());
    m_error->hide();

    m_cancel->setObjectName(u"invitationEntryCancel"_s);
    m_continue->setObjectName(u"invitationEntryContinue"_s);
    connect(m_cancel, &QPushButton::clicked, this, &DeliveryDialog::dismiss);
    connect(m_continue, &QPushButton::clicked, this, &InvitationEntryDialog::confirm);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_continue);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, 16);
    layout->setSpacing(12);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addWidget(new DeliveryFormField(m_field));
    layout->addWidget(m_error);
    layout->addSpacing(4);
    layout->addLayout(buttons);
}

InvitationEntryDialog::~InvitationEntryDialog() = default;

QString InvitationEntryDialog::error() const {
    // Returns empty while the label is hidden, even though it always holds the message text.
    return m_error->isHidden() ? QString() : m_error->text();
}

void InvitationEntryDialog::confirm() {
    // Stops a second confirm, for example a quick double Enter, from ending the dialog twice.
    if (isFinished())
        return;
    // nullopt when the input is neither a link nor a code parse accepts; the field is left as
    // typed.
    const std::optional<QString> token = DeliveryInvitationLink::parse(m_field->text());
    if (!token) {
        m_error->setText(invalidMessage());
        m_error->show();
        return;
    }
    // The result is the parsed token, not the raw text that was pasted.
    done(*token);
}

QSize InvitationEntryDialog::sizeHint() const {
    const int width = maximumContentWidth + 2 * margin;
    // Falls back to the layout's plain size hint when it has no height-for-width.
    return {width,
            layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height()};
}
