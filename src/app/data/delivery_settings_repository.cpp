/*
 * Sends a shop's delivery-settings calls through the rpc seam. Each public method builds its
 * parameters from the scope's workspace_id and store_id plus its own fields, then hands a copy of
 * m_rpc to a free coroutine, so the awaited call lives in that coroutine's frame rather than in
 * the repository. The helpers either parse the answer (setup, terms id) or drop it.
 */
#include "data/delivery_settings_repository.h"

#include "domain/records/format_error.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QJsonObject scopeParams(const Record& scope) {
    return QJsonObject{{u"w"_s, scope.value(u"workspace_id")}, {u"s"_s, scope.value(u"store_id")}};
}

// An empty rpc, as left by the protected default constructor, throws std::logic_error; no time
// limit is passed, so the backend client's default applies.
QCoro::Task<QJsonValue> call(DeliveryRpc rpc, QString function, QJsonObject params) {
    if (!rpc)
        throw std::logic_error("settings repository without rpc");
    const QJsonValue value = co_await rpc(function, params, std::nullopt);
    co_return value;
}

QCoro::Task<DeliverySetup> readSetup(DeliveryRpc rpc, QJsonObject params) {
    const QJsonValue value = co_await call(std::move(rpc), u"trevando_setup_read_v1"_s, std::move(params));
    co_return readDeliverySetup(value);
}

QCoro::Task<QString> readTermsId(DeliveryRpc rpc, QJsonObject params) {
    const QString function = u"trevando_create_terms_v1"_s;
    const QJsonValue value = co_await call(std::move(rpc), function, std::move(params));
    // A non-string or empty answer is a TypeError carrying the function name, so callers never
    // receive an empty id.
    if (!value.isString() || value.toString().isEmpty())
        throw TypeError(u"Identifiant attendu : "_s + function);
    co_return value.toString();
}

// Awaits the call only for its failures; the answer is discarded.
QCoro::Task<> send(DeliveryRpc rpc, QString function, QJsonObject params) {
    co_await call(std::move(rpc), std::move(function), std::move(params));
}

} // namespace

DeliverySettingsRepository::DeliverySettingsRepository(DeliveryRpc rpc)
    : m_rpc(std::move(rpc)) {}

QCoro::Task<DeliverySetup> DeliverySettingsRepository::setup(Record scope) {
    return readSetup(m_rpc, scopeParams(scope));
}

QCoro::Task<> DeliverySettingsRepository::saveSetup(Record scope, QString rateId, bool admission,
                                                    qint64 revision) {
    QJsonObject params = scopeParams(scope);
    params.insert(u"rate"_s, rateId);
    params.insert(u"enabled"_s, admission);
    params.insert(u"r"_s, revision);
    return send(m_rpc, u"trevando_setup_save_v1"_s, std::move(params));
}

QCoro::Task<QString> DeliverySettingsRepository::createTerms(Record scope, DeliveryTermsRequest terms) {
    QJsonObject params = scopeParams(scope);
    params.insert(u"label"_s, terms.label);
    params.insert(u"country"_s, terms.country);
    params.insert(u"city"_s, terms.city);
    params.insert(u"service"_s, terms.service);
    return readTermsId(m_rpc, std::move(params));
}

QCoro::Task<> DeliverySettingsRepository::enrolOwnerAsCourier(Record scope) {
    return send(m_rpc, u"trevando_owner_courier_v1"_s, scopeParams(scope));
}
