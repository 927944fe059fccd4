/*
 * Builds the pending request for a delivery mutation, and predicts how a sent claim, release or
 * reassign changes the matching rows so the list can show the outcome before the next read.
 * newDeliveryMutation names the request with deliveryMutationIdentifier and hands the rest to
 * deliveryPendingRequest. patchDeliveriesAfterMutation later reads that request's rpc and params
 * back to find the row and the fields to overwrite.
 */
#include "application/delivery_mutation.h"

#include "application/delivery_pending_request.h"

#include <chrono>

using namespace Qt::StringLiterals;

// Wall-clock time in microseconds since the epoch, matching the clock parameter of
// newDeliveryMutation.
qint64 deliveryMutationClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

// For example, time 42, a row whose delivery_id is "abc" and kind "claim" give "42-abc-claim"; two
// mutations of one kind on one delivery differ only by the timestamp.
QString deliveryMutationIdentifier(qint64 microsecondsSinceEpoch, const Record& row, QStringView kind) {
    return QString::number(microsecondsSinceEpoch) + u'-' + jsonText(row.value(u"delivery_id")) + u'-' +
           kind.toString();
}

Record newDeliveryMutation(const Record& scope, const Record& row, const QString& kind,
                           const std::optional<Record>& data, const std::optional<QString>& note,
                           qint64 (*clock)()) {
    // The clock is read once here, and its identifier ends up as the k param of the request.
    return deliveryPendingRequest(data, row, deliveryMutationIdentifier(clock(), row, kind), kind, note,
                                  scope);
}

namespace {

// The fields that the claim, release and reassign rpcs set on a row; any other rpc (hold, cancel
// at depot, command) gets no patch and its rows wait for the next read.
std::optional<Record> patchFor(const Record& request, const Record& params) {
    const QString rpc = textOf(request, u"rpc");
    const QJsonValue null(QJsonValue::Null);
    if (rpc == u"trevando_claim_v1") {
        return Record{
            {u"status"_s, u"in_transit"_s}, {u"workflow_status"_s, u"assigned"_s},
            {u"is_mine"_s, true},           {u"has_custody"_s, true},
            {u"can_claim"_s, false},
        };
    }
    if (rpc == u"trevando_release_v1") {
        return Record{
            {u"status"_s, u"planned"_s},    {u"workflow_status"_s, u"planned"_s},
            {u"courier_member_id"_s, null}, {u"courier_name"_s, null},
            {u"is_mine"_s, false},          {u"has_custody"_s, false},
            {u"can_claim"_s, true},
        };
    }
    if (rpc == u"trevando_reassign_v1") {
        // A missing m becomes null, so the row shows no courier rather than keeping the previous
        // id.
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
    return std::nullopt;
}

} // namespace

// Rows come back unchanged unless params is an object, its d is a string and the rpc has a patch;
// then each row whose delivery_id equals d gets the patch keys overwritten, other keys and the row
// order kept.
Records patchDeliveriesAfterMutation(const Records& rows, const Record& request) {
    const QJsonValue paramsValue = request.value(u"params");
    if (!paramsValue.isObject())
        return rows;
    const Record params = paramsValue.toObject();
    const QJsonValue deliveryId = params.value(u"d");
    const std::optional<Record> changes = patchFor(request, params);
    if (!changes || !deliveryId.isString())
        return rows;
    Records patched;
    patched.reserve(rows.size());
    for (const Record& row : rows) {
        // QJsonValue comparison: a numeric delivery_id never equals the string d, so such a row is
        // left as it is.
        if (row.value(u"delivery_id") != deliveryId) {
            patched.append(row);
            continue;
        }
        Record copy = row;
        for (auto it = changes->begin(); it != changes->end(); ++it)
            copy.insert(it.key(), it.value());
        patched.append(copy);
    }
    return patched;
}
