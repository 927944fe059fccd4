/*
 * Holds the fixed table that links each wire kind to the database function, parameter shape and
 * optimistic patch used for it, with lookups scanning it in order. Several kinds share a function:
 * defer_confirmed and resume both go to the hold function, and seven kinds go to the command
 * function. A kind outside the table resolves to a command entry with an empty kind.
 */
#include "domain/orders/delivery_operations.h"

#include <array>

namespace {

using Params = DeliveryOperationParams;
using Patch = DeliveryOptimisticPatch;

// The size 13 must be kept in step with the number of entries listed.
constexpr std::array<DeliveryOperation, 13> operations{{
    {u"claim", u"trevando_claim_v1", Params::none, Patch::claim},
    {u"release", u"trevando_release_v1", Params::reason, Patch::release},
    {u"reassign", u"trevando_reassign_v1", Params::reassign, Patch::reassign},
    {u"cancel_at_depot", u"trevando_cancel_at_depot_v1", Params::reason, Patch::none},
    {u"defer_confirmed", u"trevando_hold_v1", Params::hold, Patch::none},
    {u"resume", u"trevando_hold_v1", Params::hold, Patch::none},
    {u"status", u"trevando_command_v1", Params::command, Patch::none},
    {u"defer", u"trevando_command_v1", Params::command, Patch::none},
    {u"delivery_confirmed", u"trevando_command_v1", Params::command, Patch::none},
    {u"cash_declared", u"trevando_command_v1", Params::command, Patch::none},
    {u"cash_received", u"trevando_command_v1", Params::command, Patch::none},
    {u"return_declared", u"trevando_command_v1", Params::command, Patch::none},
    {u"return_received", u"trevando_command_v1", Params::command, Patch::none},
}};

// The fallback entry. Its empty kind and missing patch make an unknown kind go through the generic
// command function with no row change.
constexpr DeliveryOperation otherCommand{u"", u"trevando_command_v1", Params::command, Patch::none};

} // namespace

std::span<const DeliveryOperation> deliveryOperations() {
    return operations;
}

// Returns the first entry with that kind, as a reference into static storage that stays valid.
const DeliveryOperation& deliveryOperation(QStringView kind) {
    for (const DeliveryOperation& operation : operations) {
        if (operation.kind == kind)
            return operation;
    }
    return otherCommand;
}

bool isDeliveryMutationFunction(QStringView function) {
    // Functions repeated in the table, such as the hold and command functions, match on their
    // first occurrence.
    for (const DeliveryOperation& operation : operations) {
        if (operation.function == function)
            return true;
    }
    return false;
}
