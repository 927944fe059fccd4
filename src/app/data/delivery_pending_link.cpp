#include "data/delivery_pending_link.h"

#include "data/preference_store.h"
#include "domain/links/public_web_address.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <cmath>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// "at" as an exact integer; JSON numbers are doubles, so only values a double holds exactly count.
std::optional<qint64> integerOf(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    constexpr double exactLimit = 9007199254740992.0; // 2^53
    if (!std::isfinite(number) || std::floor(number) != number || std::abs(number) > exactLimit)
        return std::nullopt;
    return qint64(number);
}

} // namespace

QString DeliveryPendingLink::key() {
    return u"trevando.link.pending.v1"_s;
}

DeliveryPendingLink::DeliveryPendingLink(PreferenceStore* store, Clock clock, QString host)
    : m_store(store)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); }))
    , m_host(host.isEmpty() ? publicWebHost() : std::move(host)) {}

std::optional<DeliveryInvoiceLink> DeliveryPendingLink::take() const {
    if (!m_store)
        return std::nullopt;
    const std::optional<QString> text = m_store->text(key());
    // Consumed whatever it holds, and durably so that a crash cannot bring it back; a store that
    // refuses the removal changes nothing to the answer.
    static_cast<void>(m_store->remove(key()) && m_store->sync());
    if (!text)
        return std::nullopt;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject record = document.object();
    const std::optional<qint64> at = integerOf(record.value("at"_L1));
    if (!at)
        return std::nullopt;
    const qint64 age = m_clock() - *at;
    if (age < 0 || age > lifetimeMs)
        return std::nullopt;
    const QJsonValue route = record.value("route"_L1);
    if (!route.isString())
        return std::nullopt;
    try {
        return DeliveryInvoiceLink::parseText(route.toString(), m_host);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
