/*
 * Turns a delivery mutation into the request sent to the backend: an rpc name chosen from the
 * kind, its params, and the scope's workspace and store. Each value taken from a missing input
 * becomes JSON null, so each rpc always carries its full set of keys. isDeliveryMutationFunction
 * recognises exactly the rpc names this builder can produce.
 */
#include "application/delivery_pending_request.h"

using namespace Qt::StringLiterals;

namespace {

// Absent values travel as JSON null (inserting an undefined value would drop the key instead).
QJsonValue orNull(const QJsonValue& value) {
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

// Null both when there is no data and when the data record lacks the key.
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
    // Common to every kind: w from the scope's workspace_id, d and r from the row's delivery_id
    // and revision, and k the mutation identifier.
    Record params{
        {u"w"_s, orNull(scope.value(u"workspace_id"))},
        {u"d"_s, orNull(row.value(u"delivery_id"))},
        {u"r"_s, orNull(row.value(u"revision"))},
        {u"k"_s, mutationIdentifier},
    };
    QString rpc;
    if (kind == u"claim") {
        rpc = u"trevando_claim_v1"_s;
    } else if (kind == u"reassign") {
        rpc = u"trevando_reassign_v1"_s;
        params.insert(u"m"_s, dataValue(data, u"membership_id"));
        params.insert(u"reason"_s, noteValue(note));
    } else if (kind == u"release" || kind == u"cancel_at_depot") {
        rpc = kind == u"release" ? u"trevando_release_v1"_s : u"trevando_cancel_at_depot_v1"_s;
        params.insert(u"reason"_s, noteValue(note));
    } else if (kind == u"defer_confirmed" || kind == u"resume") {
        rpc = u"trevando_hold_v1"_s;
        params.insert(u"kind"_s, kind);
        params.insert(u"declaration"_s, dataValue(data, u"declaration_id"));
        params.insert(u"until_at"_s, dataValue(data, u"deferred_until"));
        params.insert(u"reason"_s, noteValue(note));
    } else {
        rpc = u"trevando_command_v1"_s;
        params.insert(u"kind"_s, kind);
        params.insert(u"data"_s, data ? QJsonValue(*data) : QJsonValue(QJsonValue::Null));
        params.insert(u"reason"_s, noteValue(note));
    }
    return Record{
        {u"rpc"_s, rpc},
        {u"params"_s, params},
        {u"scope"_s,
         Record{
             {u"workspace_id"_s, orNull(scope.value(u"workspace_id"))},
             {u"store_id"_s, orNull(scope.value(u"store_id"))},
         }},
    };
}

bool isDeliveryMutationFunction(QStringView rpc) {
    return rpc == u"trevando_claim_v1" || rpc == u"trevando_command_v1" || rpc == u"trevando_reassign_v1" ||
           rpc == u"trevando_release_v1" || rpc == u"trevando_cancel_at_depot_v1" ||
           rpc == u"trevando_hold_v1";
}
