#pragma once

#include <QStringView>
#include <span>

// What a pending request carries besides w, d, r and k.
enum class DeliveryOperationParams : quint8 {
    none,     // claim
    reason,   // reason (the note)
    reassign, // m (data.membership_id), reason
    hold,     // kind, declaration (data.declaration_id), until_at (data.deferred_until), reason
    command,  // kind, data, reason
};

// The change applied to the row at once when the operation succeeds, before the next read confirms it.
enum class DeliveryOptimisticPatch : quint8 { none, claim, release, reassign };

// One operation on an order: its wire kind, the database function that performs it, its parameters
// and its optimistic patch.
struct DeliveryOperation {
    QStringView kind;
    QStringView function;
    DeliveryOperationParams params;
    DeliveryOptimisticPatch patch;
};

// Every operation, in the order of the backend's contract.
std::span<const DeliveryOperation> deliveryOperations();

// The operation of a wire kind; a kind outside the table goes to the generic command function, which
// refuses what it does not know.
const DeliveryOperation& deliveryOperation(QStringView kind);

// Whether a function is one that performs operations (a stored request may name no other).
bool isDeliveryMutationFunction(QStringView function);
