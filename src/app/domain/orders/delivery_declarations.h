#pragma once

#include "domain/records/record.h"

#include <QList>
#include <optional>

// Declaration events of the row ("status", "defer", "cash_declared", "return_declared") still
// waiting for their confirmation, in event order.
// Throws TypeError when an event, payload, line, amount or quantity the rule reads is malformed.
Records pendingDeliveryDeclarations(const Record& row);

// Where the waiting declarations of a row are: their positions in its `events`, and whether one of
// them is a "status" declaration.
struct DeliveryPendingDeclarations {
    QList<qsizetype> positions;
    bool status = false;
};

// The same rule as pendingDeliveryDeclarations; none where that one throws.
std::optional<DeliveryPendingDeclarations> pendingDeliveryDeclarationPositions(const Record& row);
