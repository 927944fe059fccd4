#pragma once

#include "application/record.h"

#include <QString>
#include <optional>

// Workflow status of an order: "planned", "assigned", "delivered", "deposited", "recovery_pending",
// "cancelled" or "partially_delivered" for a well-formed row; an unknown raw status passes through.
QString deliveryWorkflowStatus(const Record& row);

// The rows without voided invoices, order kept.
Records deliveryOrdersShown(const Records& rows);

// The scope lets the user follow every order of the shop.
bool canSuperviseDeliveries(const std::optional<Record>& scope);

// Supervisors and managers who follow the shop but neither assign nor take orders.
bool isDeliveryStaffScope(const std::optional<Record>& scope);

// The signed-in user may claim the order now.
bool canTakeDelivery(const Record& row);

// Some "can_" flag is true in one scope and not true in the other. A missing scope has no flags.
bool deliveryCapabilitiesChanged(const std::optional<Record>& previous, const std::optional<Record>& next);
