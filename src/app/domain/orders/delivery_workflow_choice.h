#pragma once

#include "domain/orders/delivery_feed.h"
#include "domain/orders/delivery_filters.h"

#include <QList>
#include <QString>
#include <array>

// The pure rules behind the orders tab's filter bars: the workflow filter button with its choice
// list, and the assignment chips with their counts.

// The workflow status whose icon, colour and description stand for a supervision state:
// "planned", "assigned", "delivered", "deposited", "recovery_pending", "cancelled", or "all"
// for the states that no single status describes (all, onHold).
QString deliveryWorkflowFilterKey(DeliverySupervisionState state);

// The state the filter shows for a selected state: returned orders end cancelled, so `returned`
// is shown as `cancelled`; every other state as itself.
DeliverySupervisionState deliveryShownSupervisionState(DeliverySupervisionState state);

// "Livraison : " + label + ". " + the key's description; empty for the key "all".
QString deliveryWorkflowFilterTooltip(DeliverySupervisionState state);

// One line of the workflow choice dialog. Its icon and colour come from `key` through the status
// vocabulary (deliveryStatusIcon, deliveryStatusColor).
struct DeliveryWorkflowChoice {
    DeliverySupervisionState value = DeliverySupervisionState::all;
    QString label;
    QString key;
    QString description;

    friend bool operator==(const DeliveryWorkflowChoice&, const DeliveryWorkflowChoice&) = default;
};

// The seven choices in display order: all, awaitingPickup, inTransit, delivered, deposited, failed,
// cancelled (onHold and returned are not offered).
QList<DeliveryWorkflowChoice> deliveryWorkflowChoices();

// The assignment chips in display order; a staff scope (hidePersonal) has no `ready` nor `mine`.
QList<DeliveryAssignmentFilter> deliveryAssignmentChipValues(bool hidePersonal);

// The Material ligature name of a chip's icon.
QString deliveryAssignmentChipIcon(DeliveryAssignmentFilter filter);

// Rows matching each assignment filter, indexed by the enum's value.
using DeliveryAssignmentCounts = std::array<int, 5>;

// Counts over the rows the feed shows (voided invoices left out), whatever the other filters keep.
DeliveryAssignmentCounts deliveryAssignmentCounts(const DeliveryFeed& feed);

// The chip's text: label + " · " + count.
QString deliveryAssignmentChipText(DeliveryAssignmentFilter filter, int count);
