#pragma once

#include "domain/money/delivery_amounts.h"
#include "domain/orders/delivery_declarations.h"
#include "domain/orders/delivery_rules.h"
#include "domain/records/record.h"

#include <QList>
#include <QString>
#include <optional>

// The courier key of an order: missing (hidden from this user), null (nobody), a membership id, or
// any other JSON value.
enum class DeliveryCourierKind : quint8 { absent, none, member, other };

/**
 * What screens and filters read of one order, derived once from its row by the rules below and never
 * written back. The row stays the truth on the wire, on disk and in patches; facts are rebuilt whenever
 * the row changes.
 */
struct DeliveryOrderFacts {
    DeliveryWorkflowStatus workflow = DeliveryWorkflowStatus::planned;
    DeliveryCourierKind courier = DeliveryCourierKind::absent;
    bool voided = false;              // invoice_voided: the order is not shown
    bool onHold = false;              // is_on_hold
    bool mine = false;                // is_mine
    bool canTake = false;             // canTakeDelivery
    bool confirmationPending = false; // delivery_confirmation_pending
    // The declarations still waiting for their confirmation; none when the events are malformed.
    std::optional<DeliveryPendingDeclarations> pendingDeclarations;
    QString deliveryId;      // delivery_id, the identity of the order in views
    QString courierId;       // the membership id when courier is `member`
    DeliveryAmounts amounts; // the `financial` block
};

// Every fact of the row, in one reading of it.
DeliveryOrderFacts deliveryOrderFacts(const Record& row);

// What the order search looks through: invoice number, order id and courier name joined by single
// spaces (so that a search may span two of them), lower-cased.
QString deliverySearchText(const Record& row);
// The needle of a typed search: trimmed and lower-cased.
QString deliverySearchNeedle(QStringView search);
// An empty needle matches every order.
inline bool matchesDeliverySearchText(QStringView searchText, QStringView needle) {
    return needle.isEmpty() || searchText.contains(needle);
}
