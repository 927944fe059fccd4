/*
 * Builds two status captions for an order card from one delivery row. The first says who holds or
 * is reserved the order: own custody is checked first, then whether a courier is assigned, then
 * whether the order is under way. The second is the waiting label: a hold, or a long silence
 * measured against the `now` passed in, so it needs no clock of its own.
 */
#include "domain/orders/delivery_card_captions.h"

#include "domain/records/delivery_date_time.h"

QString deliveryPickupCaption(const Record& row) {
    const QString name = textOf(row, u"courier_name").trimmed();
    if (isTrue(row, u"is_mine") && isTrue(row, u"has_custody"))
        return QStringLiteral("Prise par vous");
    const QJsonValue courier = row.value(u"courier_member_id");
    // A key present with null means explicitly unassigned. A missing key means the row does not
    // say, so the caption asks for the assignment to be checked.
    if (courier.isNull() || courier.isUndefined()) {
        return hasKey(row, u"courier_member_id") ? QStringLiteral("Aucun livreur affect\u00e9")
                                                 : QStringLiteral("Affectation \u00e0 v\u00e9rifier");
    }
    const QJsonValue status = row.value(u"status");
    // Only while the order is under way does a courier count as having taken it. Before that, the
    // courier is only reserved.
    if (status == QJsonValue(u"in_transit"_qs) || status == QJsonValue(u"partially_delivered"_qs)) {
        return name.isEmpty() ? QStringLiteral("Prise en charge par un livreur")
                              : QStringLiteral("Prise par ") + name;
    }
    if (isTrue(row, u"is_mine"))
        return QStringLiteral("R\u00e9serv\u00e9e \u00e0 vous \u00b7 \u00e0 prendre");
    if (!name.isEmpty())
        return QStringLiteral("R\u00e9serv\u00e9e \u00e0 ") + name;
    return QStringLiteral("R\u00e9serv\u00e9e \u00e0 un livreur");
}

std::optional<QString> deliveryWaitingLabel(const Record& row, const QDateTime& now) {
    if (isTrue(row, u"is_on_hold"))
        return QStringLiteral("En attente \u00b7 report\u00e9e");
    const QJsonValue status = row.value(u"status");
    if (status != QJsonValue(u"in_transit"_qs) && status != QJsonValue(u"partially_delivered"_qs))
        return std::nullopt;
    const QJsonValue activity = row.value(u"last_activity_at");
    if (!activity.isString() || !now.isValid())
        return std::nullopt;
    const std::optional<DeliveryDateTime> last = DeliveryDateTime::parse(activity.toString());
    if (!last)
        return std::nullopt;
    constexpr qint64 microsecondsPerMinute = 60'000'000;
    // `now` is in milliseconds and is scaled to microseconds to match the parsed timestamp. For
    // example, 95 minutes give 5 700 000 000 µs, which passes the one-hour test and prints "95
    // min". Division truncates, so 119 min 59 s prints "119 min".
    const qint64 elapsed = now.toMSecsSinceEpoch() * 1000 - last->microsecondsSinceEpoch();
    if (elapsed < 60 * microsecondsPerMinute)
        return std::nullopt;
    return QStringLiteral("En attente \u00b7 sans changement depuis ") +
           QString::number(elapsed / microsecondsPerMinute) + u" min";
}
