#pragma once

#include "data/delivery_rpc.h"
#include "domain/people/delivery_staff_access.h"
#include "domain/records/record.h"

#include <QCoroTask>
#include <QString>

/**
 * The staff of a shop and its invitations (schema "ardisto", w = the scope's workspace_id and
 * s = its store_id). Like DeliveryRepository: no cache, no catch, every list element must be an
 * object (TypeError otherwise), and no call touches the object after its first suspension.
 * Virtual so that tests of its callers can script it.
 */
class DeliveryStaffRepository {
public:
    explicit DeliveryStaffRepository(DeliveryRpc rpc);
    virtual ~DeliveryStaffRepository() = default;

    DeliveryStaffRepository(const DeliveryStaffRepository&) = delete;
    DeliveryStaffRepository& operator=(const DeliveryStaffRepository&) = delete;

    // trevando_staff_list_v1: the `members` list of the answer (absent or null: empty).
    virtual QCoro::Task<Records> members(Record scope);
    // trevando_staff_save_v1 for a member row; receive_cash only for an enabled Manager.
    virtual QCoro::Task<> save(Record scope, Record member, DeliveryStaffAccessChange change);
    // trevando_staff_invite_list_v1.
    virtual QCoro::Task<Records> invitations(Record scope);
    // trevando_staff_invite_create_v1; the answer whole.
    virtual QCoro::Task<Record> createInvitation(Record scope, QString email, DeliveryStaffRole role,
                                                 bool receiveCash);
    // trevando_staff_invite_revoke_v1 for an invitation row.
    virtual QCoro::Task<> revokeInvitation(Record scope, Record invitation);

protected:
    DeliveryStaffRepository() = default;

private:
    DeliveryRpc m_rpc;
};
