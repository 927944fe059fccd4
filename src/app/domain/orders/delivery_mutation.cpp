/*
 * Builds new operation requests keyed by a time-based identifier, and applies the immediate row
 * changes of a succeeded claim, release or reassignment. deliveryRowPatch looks up the request's
 * rpc function in the operation table, skipping entries without a patch, and builds the changes
 * from the request's params. patchDeliveriesAfterMutation then applies those changes to each row
 * whose delivery_id equals params.d. The clock is passed to newDeliveryMutation as a function
 * pointer, so a fixed clock gives a fixed identifier.
 */
#include "domain/orders/delivery_mutation.h"

#include "domain/orders/delivery_operations.h"
#include "domain/orders/delivery_pending_request.h"

#include <chrono>

using namespace Qt::StringLiterals;

qint64 deliveryMutationClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Truncated to whole microseconds; for example, 1.5 s after the epoch gives 1500000.
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

QString deliveryMutationIdentifier(qint64 microsecondsSinceEpoch, const Record& row, QStringView kind) {
    // For example, 42 µs, delivery_id "d1" and kind "claim" give "42-d1-claim".
    return QString::number(microsecondsSinceEpoch) + u'-' + jsonText(row.value(u"delivery_id")) + u'-' +
           kind.toString();
}

Record newDeliveryMutation(const Record& scope, const Record& row, const QString& kind,
                           const std::optional<Record>& data, const std::optional<QString>& note,
                           qint64 (*clock)()) {
    // The clock is read once per request.
    return deliveryPendingRequest(data, row, deliveryMutationIdentifier(clock(), row, kind), kind, note,
                                  scope);
}

namespace {

std::optional<Record> changesOf(DeliveryOptimisticPatch patch, const Record& params) {
    // Explicit JSON nulls, so that insert() overwrites the courier fields instead of leaving the
    // old values in place.
    const QJsonValue null(QJsonValue::Null);
    switch (patch) {
    case DeliveryOptimisticPatch::claim:
        // The row becomes in transit and held by the current user, who can no longer claim it.
        return Record{
            {u"status"_s, u"in_transit"_s}, {u"workflow_status"_s, u"assigned"_s},
            {u"is_mine"_s, true},           {u"has_custody"_s, true},
            {u"can_claim"_s, false},
        };
    case DeliveryOptimisticPatch::release:
        // The row goes back to planned with no courier, and anyone can claim it.
        return Record{
            {u"status"_s, u"planned"_s},    {u"workflow_status"_s, u"planned"_s},
            {u"courier_member_id"_s, null}, {u"courier_name"_s, null},
            {u"is_mine"_s, false},          {u"has_custody"_s, false},
            {u"can_claim"_s, true},
        };
    case DeliveryOptimisticPatch::reassign: {
        // m carries the new membership id. When it is absent, the courier is cleared to null.
        const QJsonValue member = params.value(u"m");
        // The old courier_name stays until the next read brings the new one.
        return Record{
            {u"status"_s, u"assigned"_s},
            {u"workflow_status"_s, u"assigned"_s},
            {u"courier_member_id"_s, member.isUndefined() ? null : member},
            {u"is_mine"_s, false},
            {u"has_custody"_s, false},
            {u"can_claim"_s, false},
        };
    }
    case DeliveryOptimisticPatch::none:
        break;
    }
    // Reached only for DeliveryOptimisticPatch::none.
    return std::nullopt;
}

} // namespace

Record DeliveryRowPatch::applyTo(Record row) const {
    // Each change replaces the row's field or adds it; fields not in changes are kept. The row is
    // taken by value, so the caller's copy is untouched.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

std::optional<DeliveryRowPatch> deliveryRowPatch(const Record& request) {
    const QJsonValue paramsValue = request.value(u"params");
    // A request without object params or without a text d gets no patch, so every row stays as it
    // was.
    if (!paramsValue.isObject())
        return std::nullopt;
    const Record params = paramsValue.toObject();
    const QJsonValue deliveryId = params.value(u"d");
    if (!deliveryId.isString())
        return std::nullopt;
    const QString function = textOf(request, u"rpc");
    for (const DeliveryOperation& operation : deliveryOperations()) {
        // Operations with no patch are skipped, so several kinds sharing one function never
        // produce a patch from the wrong entry.
        if (operation.function != function || operation.patch == DeliveryOptimisticPatch::none)
            continue;
        if (std::optional<Record> changes = changesOf(operation.patch, params))
            return DeliveryRowPatch{deliveryId, std::move(*changes)};
    }
    return std::nullopt;
}

Records patchDeliveriesAfterMutation(const Records& rows, const Record& request) {
    const std::optional<DeliveryRowPatch> patch = deliveryRowPatch(request);
    // With no patch, the same list is returned unchanged.
    if (!patch)
        return rows;
    Records patched;
    patched.reserve(rows.size());
    for (const Record& row : rows)
        patched.append(row.value(u"delivery_id") == patch->deliveryId ? patch->applyTo(row) : row);
    return patched;
}
