/*
 * Wraps the two invitation calls of the joining page over an injected rpc. Each public method
 * builds its parameter object synchronously and hands a copy of the rpc to a free coroutine, so
 * the reader itself is no longer needed once the call is under way.
 */
#include "data/delivery_invitation_reader.h"

#include "domain/records/format_error.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<Record> readInvitation(DeliveryRpc rpc, QJsonObject params) {
    const QString function = u"trevando_invite_read_v1"_s;
    const QJsonValue value = co_await rpc(function, std::move(params), std::nullopt);
    if (!value.isObject())
        throw TypeError(u"Objet attendu : "_s + function);
    co_return value.toObject();
}

QCoro::Task<> acceptInvitation(DeliveryRpc rpc, QJsonObject params) {
    co_await rpc(u"trevando_invite_accept_v1"_s, std::move(params), std::nullopt);
}

} // namespace

DeliveryInvitationReader::DeliveryInvitationReader(DeliveryRpc rpc)
    : m_rpc(std::move(rpc)) {
    // An empty rpc fails at construction rather than at the first call.
    if (!m_rpc)
        throw std::logic_error("invitation reader without rpc");
}

QCoro::Task<Record> DeliveryInvitationReader::read(QString token) const {
    return readInvitation(m_rpc, QJsonObject{{u"token"_s, token}});
}

QCoro::Task<> DeliveryInvitationReader::accept(QString token, QString firstName, QString lastName) const {
    return acceptInvitation(
        m_rpc, QJsonObject{{u"token"_s, token}, {u"first_name"_s, firstName}, {u"last_name"_s, lastName}});
}
