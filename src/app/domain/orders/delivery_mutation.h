#pragma once

#include "domain/records/record.h"

#include <QString>
#include <optional>

// Microseconds since the Unix epoch, from the system clock.
qint64 deliveryMutationClock();

// The idempotency key of a new mutation: microseconds since the Unix epoch, "-", the row's delivery_id,
// "-", the operation kind.
QString deliveryMutationIdentifier(qint64 microsecondsSinceEpoch, const Record& row, QStringView kind);

// A fresh pending request for an operation on the row, with a new identifier from the clock.
Record newDeliveryMutation(const Record& scope, const Record& row, const QString& kind,
                           const std::optional<Record>& data, const std::optional<QString>& note,
                           qint64 (*clock)() = deliveryMutationClock);

// The changes a succeeded request makes to its row at once, before the next read confirms them (a
// claim, release or reassignment), with the delivery_id of that row; none for other requests.
struct DeliveryRowPatch {
    QJsonValue deliveryId;
    Record changes;

    Record applyTo(Record row) const;
};
std::optional<DeliveryRowPatch> deliveryRowPatch(const Record& request);

// The rows with a succeeded claim, release or reassignment applied at once, before the next read
// confirms it. Other requests, and rows of other deliveries, are returned as they were.
Records patchDeliveriesAfterMutation(const Records& rows, const Record& request);
