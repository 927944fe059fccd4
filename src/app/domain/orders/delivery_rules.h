#pragma once

#include "domain/money/delivery_amounts.h"
#include "domain/records/record.h"

#include <QString>
#include <optional>

// The workflow statuses of an order; `other` stands for an unknown raw status.
enum class DeliveryWorkflowStatus : quint8 {
    planned,
    assigned,
    delivered,
    deposited,
    recoveryPending,
    cancelled,
    partiallyDelivered,
    other,
};

// The wire text of a status ("recovery_pending"); empty for `other`.
QStringView deliveryWorkflowStatusText(DeliveryWorkflowStatus status);
// The status a wire text names, `other` for any other text.
DeliveryWorkflowStatus deliveryWorkflowStatusOf(QStringView text);

// Workflow status of an order: "planned", "assigned", "delivered", "deposited", "recovery_pending",
// "cancelled" or "partially_delivered" for a well-formed row; an unknown raw status passes through.
QString deliveryWorkflowStatus(const Record& row);
// The same from the row's amounts already read; an unknown raw status gives `other`.
DeliveryWorkflowStatus deliveryWorkflowStatus(const Record& row, const DeliveryAmounts& amounts);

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
