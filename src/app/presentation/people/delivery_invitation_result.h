#pragma once

#include "application/delivery_people.h"
#include "domain/people/delivery_invitation_rules.h"
#include "domain/records/record.h"

#include <QWidget>

class CourierInviteEmailButton;
class DeliveryCopyLink;

/** A created invitation, shown once: "Invitation <rôle> créée.", how to hand it over, the copy-link box,
 *  the e-mail button and the warning that an e-mail may replace the link. */
class DeliveryInvitationResult : public QWidget {
    Q_OBJECT

public:
    DeliveryInvitationResult(const Record& scope, const Record& answer, DeliveryInvitationRole role,
                             DeliveryPeople people, QWidget* parent = nullptr);
    ~DeliveryInvitationResult() override;

    DeliveryCopyLink* copyLink() const { return m_copy; }
    CourierInviteEmailButton* emailButton() const { return m_email; }

private:
    DeliveryCopyLink* m_copy;
    CourierInviteEmailButton* m_email;
};
