/*
 * Sends a shop's staff and invitation calls through the rpc seam and checks the shapes of their
 * answers. Each public method builds w and s from the scope plus its own fields and hands a copy
 * of m_rpc to a free coroutine that awaits the call, so the repository itself is not used after
 * suspension. Lists go through objects, records through readRecord, and writes through send, which
 * drops the answer.
 */
#include "data/delivery_staff_repository.h"

#include "domain/records/format_error.h"

#include <QJsonArray>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Copies a JSON array of objects into rows, so [{...},{...}] gives two records; a non-array or any
// non-object element throws TypeError naming the function, and one bad element aborts the whole
// list.
Records objects(const QJsonValue& value, const QString& function) {
    if (!value.isArray())
        throw TypeError(u"Liste attendue : "_s + function);
    Records rows;
    const QJsonArray array = value.toArray();
    rows.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            throw TypeError(u"Ligne attendue : "_s + function);
        rows.append(element.toObject());
    }
    return rows;
}

QJsonObject scopeParams(const Record& scope) {
    return QJsonObject{{u"w"_s, scope.value(u"workspace_id")}, {u"s"_s, scope.value(u"store_id")}};
}

// Throws std::logic_error when the rpc is empty, as after the protected default constructor; calls
// use the client's default time limit.
QCoro::Task<QJsonValue> call(DeliveryRpc rpc, QString function, QJsonObject params) {
    if (!rpc)
        throw std::logic_error("staff repository without rpc");
    const QJsonValue value = co_await rpc(function, params, std::nullopt);
    co_return value;
}

QCoro::Task<Records> readMembers(DeliveryRpc rpc, QJsonObject params) {
    const QString function = u"trevando_staff_list_v1"_s;
    const QJsonValue value = co_await call(rpc, function, params);
    if (!value.isObject())
        throw TypeError(u"Objet attendu : "_s + function);
    const QJsonValue members = value.toObject().value(u"members");
    // The staff list answer is an object wrapping members; a missing or null members key means no
    // staff, while any other non-array still throws.
    if (members.isUndefined() || members.isNull())
        co_return Records();
    co_return objects(members, function);
}

QCoro::Task<Records> readInvitations(DeliveryRpc rpc, QJsonObject params) {
    const QString function = u"trevando_staff_invite_list_v1"_s;
    const QJsonValue value = co_await call(rpc, function, params);
    co_return objects(value, function);
}

QCoro::Task<Record> readRecord(DeliveryRpc rpc, QString function, QJsonObject params) {
    const QJsonValue value = co_await call(rpc, function, params);
    if (!value.isObject())
        throw TypeError(u"Objet attendu : "_s + function);
    co_return value.toObject();
}

QCoro::Task<> send(DeliveryRpc rpc, QString function, QJsonObject params) {
    co_await call(rpc, std::move(function), std::move(params));
}

} // namespace

DeliveryStaffRepository::DeliveryStaffRepository(DeliveryRpc rpc)
    : m_rpc(std::move(rpc)) {}

QCoro::Task<Records> DeliveryStaffRepository::members(Record scope) {
    return readMembers(m_rpc, scopeParams(scope));
}

QCoro::Task<> DeliveryStaffRepository::save(Record scope, Record member, DeliveryStaffAccessChange change) {
    QJsonObject params = scopeParams(scope);
    params.insert(u"m"_s, member.value(u"membership_id"));
    params.insert(u"role"_s, deliveryStaffRoleKey(change.role));
    params.insert(u"receive_cash"_s, deliveryStaffReceivesCash(change));
    params.insert(u"enabled"_s, change.enabled);
    const QJsonValue revision = member.value(u"revision");
    // A member row whose revision is absent or null sends expected_revision 0.
    params.insert(u"expected_revision"_s,
                  revision.isUndefined() || revision.isNull() ? QJsonValue(0) : revision);
    return send(m_rpc, u"trevando_staff_save_v1"_s, params);
}

QCoro::Task<Records> DeliveryStaffRepository::invitations(Record scope) {
    return readInvitations(m_rpc, scopeParams(scope));
}

QCoro::Task<Record> DeliveryStaffRepository::createInvitation(Record scope, QString email,
                                                              DeliveryStaffRole role, bool receiveCash) {
    QJsonObject params = scopeParams(scope);
    params.insert(u"email"_s, email);
    params.insert(u"role_key"_s, deliveryStaffRoleKey(role));
    // Only a manager invitation can carry receive_cash true; for any other role it is sent false
    // whatever receiveCash says.
    params.insert(u"receive_cash"_s, role == DeliveryStaffRole::manager && receiveCash);
    return readRecord(m_rpc, u"trevando_staff_invite_create_v1"_s, params);
}

QCoro::Task<> DeliveryStaffRepository::revokeInvitation(Record scope, Record invitation) {
    QJsonObject params = scopeParams(scope);
    params.insert(u"i"_s, invitation.value(u"id"));
    return send(m_rpc, u"trevando_staff_invite_revoke_v1"_s, params);
}
