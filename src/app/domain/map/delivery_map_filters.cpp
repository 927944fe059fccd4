#include "domain/map/delivery_map_filters.h"

#include "domain/orders/delivery_rules.h"
#include "domain/orders/delivery_status_presentation.h"

#include <QLocale>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

QString deliveryMapId(const DeliveryMapDestination& destination) {
    return jsonText(destination.row().value(u"delivery_id"));
}

QString deliveryMapTitle(const DeliveryMapDestination& destination) {
    const QJsonValue number = destination.row().value(u"invoice_number");
    // A null or absent invoice_number gives the generic title "Commande".
    return number.isNull() || number.isUndefined() ? u"Commande"_s : jsonText(number);
}

bool deliveryMapMatches(const DeliveryMapDestination& destination, const DeliveryMapResolution* resolution,
                        const DeliveryMapFilterValues& filters) {
    // The filter "unassigned" matches destinations whose courier id fell back to "unassigned".
    if (filters.courier != u"all" && destination.courierId() != filters.courier)
        return false;
    // "unlocated" keeps destinations with no resolution or a resolution without a point; any other
    // state ignores the resolution and compares the workflow status.
    if (filters.state == u"unlocated") {
        if (resolution && resolution->point)
            return false;
    } else if (filters.state != u"all" && deliveryWorkflowStatus(destination.row()) != filters.state) {
        return false;
    }
    const QString haystack =
        (deliveryMapTitle(destination) + u' ' + destination.label() + u' ' + destination.courier()).toLower();
    // An empty search matches everything, since every string contains the empty string.
    return haystack.contains(filters.search.toLower());
}

QList<QPair<QString, QString>> deliveryMapStateEntries() {
    // "all" comes first, then the statuses in this fixed order, then "unlocated" last.
    QList<QPair<QString, QString>> entries{{u"all"_s, u"Tous les états"_s}};
    for (const QString& status : {u"planned"_s, u"assigned"_s, u"delivered"_s, u"deposited"_s,
                                  u"recovery_pending"_s, u"cancelled"_s, u"partially_delivered"_s}) {
        entries.append({status, deliveryStatusLabel(status)});
    }
    entries.append({u"unlocated"_s, u"À localiser"_s});
    return entries;
}

QList<QPair<QString, QString>> deliveryMapCourierEntries(const QList<DeliveryMapDestination>& destinations) {
    QList<QPair<QString, QString>> entries{{u"all"_s, u"Tous les livreurs"_s},
                                           {u"unassigned"_s, u"Non affectées"_s}};
    for (const DeliveryMapDestination& destination : destinations) {
        // A later destination's courier name replaces the label kept for the same id, so the
        // "unassigned" entry shows "Non affectée" once such a destination exists. Each destination
        // costs a linear search.
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const auto& entry) { return entry.first == destination.courierId(); });
        if (it != entries.end())
            it->second = destination.courier();
        else
            entries.append({destination.courierId(), destination.courier()});
    }
    return entries;
}

QUrl deliveryMapUrlWithPath(const QUrl& base, QStringView path) {
    QUrl url = base;
    QString prefix = url.path();
    // Trailing slashes are dropped so a base path "/" plus "/maps/dir/" gives "/maps/dir/" rather
    // than "//maps/dir/".
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    url.setPath(prefix + path);
    return url;
}

QUrl deliveryMapDirectionsUrl(const QUrl& base, DeliveryMapPoint point) {
    // QString::number never uses the user's locale: the decimal separator is always a full stop.
    const auto number = [](double value) {
        // The shortest form that reads back to the same double: 45.5 rather than 45.500000.
        return QString::number(value, 'g', QLocale::FloatingPointShortest);
    };
    QUrl url = deliveryMapUrlWithPath(base, u"/maps/dir/");
    QUrlQuery query;
    query.addQueryItem(u"api"_s, u"1"_s);
    query.addQueryItem(u"destination"_s, number(point.latitude) + u',' + number(point.longitude));
    query.addQueryItem(u"travelmode"_s, u"driving"_s);
    // setQuery replaces any query the base URL carried.
    url.setQuery(query);
    return url;
}

QUrl deliveryMapCopyrightUrl(const QUrl& base) {
    return deliveryMapUrlWithPath(base, u"/copyright");
}
