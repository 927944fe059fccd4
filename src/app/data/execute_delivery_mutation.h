#pragma once

#include "domain/records/record.h"

#include <QCoroTask>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

class DeliveryRepository;

// The outcome of one send of a pending request.
struct DeliveryMutationResult {
    std::optional<Record> pending;  // the request that stays pending; none once settled
    std::optional<QString> message; // none on success
};

// Whether a backend error code is a definitive refusal of a mutation: the SQLSTATEs 40001 and
// P0001 and the classes 22 (data exception), 23 (integrity constraint) and 42 (syntax or access
// rule). Codes that are not SQLSTATEs (the REST layer's, empty) are not refusals.
bool isDeliveryMutationRefusal(QStringView code);

/**
 * Sends the request through the repository (no time limit of its own) and classifies the outcome:
 * success (none, none); a refusal (none, "Opération refusée ou modifiée par un autre utilisateur.
 * Actualisez puis vérifiez."); anything else (the same request, "Confirmation non reçue. Réessayez
 * la même opération."), which a retry sends again unchanged. Never fails.
 */
QCoro::Task<DeliveryMutationResult> executeDeliveryMutation(std::shared_ptr<DeliveryRepository> repository,
                                                            Record request);
