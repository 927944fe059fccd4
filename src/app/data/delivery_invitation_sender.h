#pragma once

#include "data/delivery_rpc.h"
#include "domain/people/delivery_invitation_rules.h"
#include "domain/records/record.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <functional>

class BackendClient;

// One POST of a JSON body to an edge function: its status and decoded body, whatever the status.
// Throws when no answer came (transport failure, time limit).
using DeliveryFunctionCall =
    std::function<QCoro::Task<DeliveryInvitationEmailAnswer>(QString name, QJsonObject body)>;

// Calls through the backend client's edge functions with the user's session; once the client is gone a
// call fails with a NetworkError.
DeliveryFunctionCall backendDeliveryFunctionCall(BackendClient& client);

/**
 * What an invitation needs of the backend beyond the staff repository: creating a courier invitation
 * ("trevando_invite_create_v2") and asking the e-mail edge function ("pendrix-limited-invitation") to
 * send one. No catch, no cache; virtual so that tests of its callers can script it. Invitation links
 * are bearer secrets: nothing here logs them.
 */
class DeliveryInvitationSender {
public:
    DeliveryInvitationSender(DeliveryRpc rpc, DeliveryFunctionCall functions);
    virtual ~DeliveryInvitationSender() = default;

    DeliveryInvitationSender(const DeliveryInvitationSender&) = delete;
    DeliveryInvitationSender& operator=(const DeliveryInvitationSender&) = delete;

    // {"w", "s", "email"}; the answer, which must be an object (TypeError otherwise).
    virtual QCoro::Task<Record> createCourierInvitation(Record scope, QString email);
    // {"workspace_id", "kind": "invite", "entity_id", "send_id", "purpose": "invitation"}.
    virtual QCoro::Task<DeliveryInvitationEmailAnswer> sendInvitationEmail(QString workspaceId,
                                                                           QString inviteId, QString sendId);

protected:
    DeliveryInvitationSender() = default;

private:
    DeliveryRpc m_rpc;
    DeliveryFunctionCall m_functions;
};
