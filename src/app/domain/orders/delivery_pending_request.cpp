/*
 * Builds the saved request record for one order operation. params always carry the workspace w,
 * the delivery d, the revision r and the idempotency key k. The operation table entry for kind
 * decides which extra params follow and which rpc name is used. The same record is resent on every
 * retry, so it has to hold everything the call needs.
 */
#include "domain/orders/delivery_pending_request.h"

#include "domain/orders/delivery_operations.h"

using namespace Qt::StringLiterals;

namespace {

// Absent values travel as JSON null (inserting an undefined value would drop the key instead).
QJsonValue orNull(const QJsonValue& value) {
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

// A missing data record and a missing key both give null.
QJsonValue dataValue(const std::optional<Record>& data, QStringView key) {
    return data ? orNull(data->value(key)) : QJsonValue(QJsonValue::Null);
}

QJsonValue noteValue(const std::optional<QString>& note) {
    return note ? QJsonValue(*note) : QJsonValue(QJsonValue::Null);
}

} // namespace

Record deliveryPendingRequest(const std::optional<Record>& data, const Record& row,
                              const QString& mutationIdentifier, const QString& kind,
                              const std::optional<QString>& note, const Record& scope) {
    // The revision is taken from the row as it stood when the request was built.
    Record params{
        {u"w"_s, orNull(scope.value(u"workspace_id"))},
        {u"d"_s, orNull(row.value(u"delivery_id"))},
        {u"r"_s, orNull(row.value(u"revision"))},
        {u"k"_s, mutationIdentifier},
    };
    // The operation is looked up by kind, and its params field selects one of the cases below.
    const DeliveryOperation& operation = deliveryOperation(kind);
    switch (operation.params) {
    case DeliveryOperationParams::none:
        break;
    case DeliveryOperationParams::reason:
        params.insert(u"reason"_s, noteValue(note));
        break;
    case DeliveryOperationParams::reassign:
        params.insert(u"m"_s, dataValue(data, u"membership_id"));
        params.insert(u"reason"_s, noteValue(note));
        break;
    case DeliveryOperationParams::hold:
        // The hold and command cases also send kind as a param, so one function can serve several
        // kinds.
        params.insert(u"kind"_s, kind);
        params.insert(u"declaration"_s, dataValue(data, u"declaration_id"));
        params.insert(u"until_at"_s, dataValue(data, u"deferred_until"));
        params.insert(u"reason"_s, noteValue(note));
        break;
    case DeliveryOperationParams::command:
        params.insert(u"kind"_s, kind);
        // Here the whole data record travels as one object, whereas the other cases pick out
        // single keys.
        params.insert(u"data"_s, data ? QJsonValue(*data) : QJsonValue(QJsonValue::Null));
        params.insert(u"reason"_s, noteValue(note));
        break;
    }
    // The scope is repeated outside params and holds only workspace_id and store_id.
    return Record{
        {u"rpc"_s, operation.function.toString()},
        {u"params"_s, params},
        {u"scope"_s,
         Record{
             {u"workspace_id"_s, orNull(scope.value(u"workspace_id"))},
             {u"store_id"_s, orNull(scope.value(u"store_id"))},
         }},
    };
}
