#pragma once

#include "data/delivery_rpc.h"
#include "domain/records/record.h"
#include "domain/team/delivery_team_setup.h"

#include <QCoroTask>
#include <QString>

/**
 * A shop owner's delivery settings and his own courier profile (schema "ardisto", w = the scope's
 * workspace_id and s = its store_id). No cache, no catch; no call touches the object after its first
 * suspension. Virtual so that tests of its callers can script it.
 */
class DeliverySettingsRepository {
public:
    explicit DeliverySettingsRepository(DeliveryRpc rpc);
    virtual ~DeliverySettingsRepository() = default;

    DeliverySettingsRepository(const DeliverySettingsRepository&) = delete;
    DeliverySettingsRepository& operator=(const DeliverySettingsRepository&) = delete;

    // trevando_setup_read_v1, read (TypeError when the answer has the wrong shape).
    virtual QCoro::Task<DeliverySetup> setup(Record scope);
    // trevando_setup_save_v1 with the chosen terms, the admission flag and the revision read (-1: none).
    virtual QCoro::Task<> saveSetup(Record scope, QString rateId, bool admission, qint64 revision);
    // trevando_create_terms_v1; the new terms' id (TypeError unless a non-empty text).
    virtual QCoro::Task<QString> createTerms(Record scope, DeliveryTermsRequest terms);
    // trevando_owner_courier_v1: the owner's own profile joins the shop's couriers.
    virtual QCoro::Task<> enrolOwnerAsCourier(Record scope);

protected:
    DeliverySettingsRepository() = default;

private:
    DeliveryRpc m_rpc;
};
