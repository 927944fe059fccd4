#pragma once

#include "domain/records/record.h"

#include <QList>
#include <QString>
#include <optional>

// What pressing an order button starts.
struct DeliveryActionRequest {
    enum class Flow : quint8 {
        operation, // the operation dialog of `kind` (the reassignment dialog for "reassign")
        status,    // the status flow for `kind`, a declared status
        handover,  // the handover proof dialog
        confirm,   // the confirmation of the declaration `event`
    };
    Flow flow = Flow::operation;
    QString kind = {};
    Record data = {};
    Record event = {};

    bool operator==(const DeliveryActionRequest&) const = default;
};

// The buttons of an order's action bar, in the order they are shown.
enum class DeliveryActionButton : quint8 {
    take,
    declareDelivery,
    partialDelivery,
    failedDelivery,
    handover,
    cancelDelivery,
    declareCash,
    declareReturn,
    defer,
    resume,
    release,
    reassign,
    cancelAtDepot,
};

enum class DeliveryActionStyle : quint8 { filled, tonal, outlined, text };

struct DeliveryActionEntry {
    DeliveryActionButton button = DeliveryActionButton::take;
    QString label;
    QString key;  // the widget's name; stable across refreshes
    QString icon; // Material ligature
    DeliveryActionStyle style = DeliveryActionStyle::outlined;
    bool enabled = false;
    DeliveryActionRequest request;

    bool operator==(const DeliveryActionEntry&) const = default;
};

// The action bar of one order for the signed-in user: its explanatory line (empty for none; `paused`
// when the order is on hold) and its buttons. Pure: recomputed from the row whenever it is drawn.
struct DeliveryActionBar {
    QString line;
    bool paused = false;
    QList<DeliveryActionEntry> buttons;

    bool operator==(const DeliveryActionBar&) const = default;
};

DeliveryActionBar deliveryActionBar(const Record& row, const std::optional<Record>& scope,
                                    bool actionsEnabled);

// The facts the bar is drawn from.
struct DeliveryActionFacts {
    bool courierSide = false; // the order is the user's and the scope is not a staff scope
    bool custody = false;     // courier side and the goods are with the user
    bool onHold = false;
    bool inProgress = false; // in transit or partially delivered
    bool manager = false;
    bool nothingDelivered = false;
    bool releasable = false;
    bool canTake = false;
};

DeliveryActionFacts deliveryActionFacts(const Record& row, const std::optional<Record>& scope);
