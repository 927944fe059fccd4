#pragma once

#include "domain/handover/handover_rules.h"
#include "domain/records/record.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class HandoverVideoRepository;

/**
 * What the screens may do with handover proofs (the proof dialog, its gate and the policy switch): the
 * operations of the proofs' repository, with its failures (FormatError carries a message meant for the
 * user; anything else is a failure of the call). Virtual so that screen tests can script it.
 */
class DeliveryHandover {
public:
    virtual ~DeliveryHandover() = default;

    virtual QCoro::Task<Record> list(QString workspaceId, QString deliveryId) = 0;
    virtual QCoro::Task<Record> policy(QString workspaceId) = 0;
    virtual QCoro::Task<HandoverRequirements> requirements(QString workspaceId) = 0;
    virtual QCoro::Task<Record> savePolicy(QString workspaceId, bool photo, bool video) = 0;
    virtual QCoro::Task<void> upload(PickedHandoverVideo picked, QString deliveryId, QString workspaceId) = 0;
    virtual QCoro::Task<void> setTestimonial(QString workspaceId, QString proofId, bool consent,
                                             std::optional<QString> note) = 0;
    virtual QCoro::Task<QString> signedUrl(QString objectPath) = 0;
};

// The screens' door to a repository.
std::shared_ptr<DeliveryHandover>
repositoryDeliveryHandover(std::shared_ptr<HandoverVideoRepository> repository);
