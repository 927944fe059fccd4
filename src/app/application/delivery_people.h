#pragma once

#include "domain/people/delivery_invitation_rules.h"
#include "domain/people/delivery_staff_access.h"
#include "domain/records/record.h"

#include <QCoroTask>
#include <QString>
#include <memory>

class DeliveryInvitationSender;
class DeliveryStaffRepository;

// Creates an invitation into the scope's shop: a courier through "trevando_invite_create_v2", a Manager
// or Supervisor through the staff repository (receive cash only ever for a Manager). Returns the answer
// whole; fails as the call fails, or with a logic_error when the needed backend access is missing.
QCoro::Task<Record> requestDeliveryInvitation(Record scope, QString email, DeliveryInvitationRole role,
                                              bool receiveCash,
                                              std::shared_ptr<DeliveryStaffRepository> staff,
                                              std::shared_ptr<DeliveryInvitationSender> sender);

/**
 * The people screens' backend: the staff access of a shop, its staff invitations, creating invitations
 * and having one e-mailed. A small value: copies share the repositories, and every call keeps them alive
 * until it ends, so a screen may drop its copy (or the workspace may go) while a call runs.
 */
class DeliveryPeople {
public:
    DeliveryPeople() = default;
    DeliveryPeople(std::shared_ptr<DeliveryStaffRepository> staff,
                   std::shared_ptr<DeliveryInvitationSender> sender);

    QCoro::Task<Records> members(Record scope) const;
    QCoro::Task<> saveAccess(Record scope, Record member, DeliveryStaffAccessChange change) const;
    QCoro::Task<Records> invitations(Record scope) const;
    QCoro::Task<> revokeInvitation(Record scope, Record invitation) const;
    QCoro::Task<Record> requestInvitation(Record scope, QString email, DeliveryInvitationRole role,
                                          bool receiveCash) const;
    // One send of the invitation by e-mail, under a fresh random send_id (a repeat with the same id would
    // be answered without sending). Throws when no answer came.
    QCoro::Task<DeliveryInvitationEmailAnswer> sendInvitationEmail(QString workspaceId,
                                                                   QString inviteId) const;

private:
    std::shared_ptr<DeliveryStaffRepository> m_staff;
    std::shared_ptr<DeliveryInvitationSender> m_sender;
};
