/*
 * Shows an invitation that has just been created, built once from the server's answer and the
 * scope. The answer's "link" feeds a DeliveryCopyLink. The answer's "invite_id" and the scope's
 * "workspace_id" go, with the people service, to a CourierInviteEmailButton. Around them sit a
 * title naming the role, handover instructions and a warning. Nothing changes after construction;
 * the dialog replaces the whole widget when the answer changes.
 */
#include "presentation/people/delivery_invitation_result.h"

#include "presentation/controls/delivery_text_label.h"
#include "presentation/people/courier_invite_email_button.h"
#include "presentation/people/delivery_copy_link.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DeliveryInvitationResult::DeliveryInvitationResult(const Record& scope, const Record& answer,
                                                   DeliveryInvitationRole role, DeliveryPeople people,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_copy(new DeliveryCopyLink(textOf(answer, u"link"), this))
    , m_email(new CourierInviteEmailButton(std::move(people), jsonText(scope.value(u"workspace_id")),
                                           textOf(answer, u"invite_id"), this)) {
    setObjectName(u"delivery-invitation-result"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(deliveryTextLabel(
        u"invitation-result-title"_s, DeliveryTextStyle::titleSmall, DeliveryColorRole::onSurface,
        u"Invitation "_s + deliveryInvitationRoleText(role).label + u" créée."_s));
    column->addWidget(deliveryTextLabel(
        u"invitation-result-text"_s, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant,
        u"Choisissez l’envoi par e-mail ou copiez le lien personnel et transmettez-le à la personne invitée. "
        u"Aucun e-mail n’est envoyé automatiquement."_s));
    // Copy box and e-mail button sit between the instructions and the warning, in reading order.
    column->addWidget(m_copy);
    column->addWidget(m_email);
    column->addWidget(deliveryTextLabel(
        u"invitation-result-warning"_s, DeliveryTextStyle::bodySmall, DeliveryColorRole::onSurfaceVariant,
        u"Le lien est affiché une seule fois ici. Un envoi par e-mail peut le "
        u"remplacer : utilisez alors le lien du mail reçu."_s));
}

DeliveryInvitationResult::~DeliveryInvitationResult() = default;
