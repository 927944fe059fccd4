#pragma once

#include "data/delivery_rpc.h"
#include "domain/records/record.h"

#include <QCoroTask>
#include <QString>

/**
 * The two calls of the joining page (schema "ardisto"): read what an invitation token opens, and
 * accept it. The token is a bearer secret: it goes into the call's parameters and nowhere else (no
 * error text of this class carries it). No call touches the object after its first suspension.
 */
class DeliveryInvitationReader {
public:
    explicit DeliveryInvitationReader(DeliveryRpc rpc);

    // trevando_invite_read_v1: the answer ("workspace_name", "store_name", "status"), which must be an
    // object (TypeError otherwise). Fails as the call fails.
    QCoro::Task<Record> read(QString token) const;
    // trevando_invite_accept_v1 with the names as given (the caller trims them). Fails as the call fails.
    QCoro::Task<> accept(QString token, QString firstName, QString lastName) const;

private:
    DeliveryRpc m_rpc;
};
