/*
 * Reads a geocoding answer made of GeoJSON-style features for one destination. It keeps features
 * whose country and city match, reads their [longitude, latitude] pairs, and drops points within
 * 100 metres of one already kept. The number of remaining points then decides a geocoded,
 * ambiguous or missing resolution.
 */
#include "domain/map/delivery_address_search.h"

#include <GeographicLib/Geodesic.hpp>
#include <QJsonArray>
#include <cmath>

namespace {

// Unparsable, infinite, NaN or out-of-range values give none.
std::optional<double> coordinate(const QJsonValue& value, double bound) {
    bool ok = false;
    const double number = jsonText(value).toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < -bound || number > bound)
        return std::nullopt;
    return number;
}

QString cityKey(const QString& text) {
    // NFC makes precomposed and decomposed accents compare equal; trimming and lower-casing ignore
    // blanks and case.
    return text.trimmed().normalized(QString::NormalizationForm_C).toLower();
}

} // namespace

double deliveryMapDistanceMetres(DeliveryMapPoint a, DeliveryMapPoint b) {
    double metres = 0;
    GeographicLib::Geodesic::WGS84().Inverse(a.latitude, a.longitude, b.latitude, b.longitude, metres);
    // Inverse writes the distance into `metres`. Rounding comes before the < 100 test in the
    // caller, so 99.6 becomes 100 and counts as far.
    return std::round(metres);
}

QList<DeliveryMapPoint> deliveryAddressCandidates(const QJsonObject& answer,
                                                  const DeliveryMapDestination& destination) {
    const QString city = cityKey(destination.city());
    QList<DeliveryMapPoint> points;
    const QJsonArray features = answer.value(u"features").toArray();
    for (const QJsonValue& value : features) {
        const QJsonObject feature = value.toObject();
        const QJsonValue propertiesValue = feature.value(u"properties");
        const QJsonValue geometryValue = feature.value(u"geometry");
        // toObject on a non-object gives an empty object, so the isObject checks are what skip
        // malformed features.
        if (!value.isObject() || !propertiesValue.isObject() || !geometryValue.isObject())
            continue;
        const QJsonObject properties = propertiesValue.toObject();
        // The destination's country is already upper case; the answer's countrycode is upper-cased
        // here to match.
        if (!destination.country().isEmpty() &&
            jsonText(properties.value(u"countrycode")).toUpper() != destination.country())
            continue;
        if (!city.isEmpty()) {
            bool sameCity = false;
            // A match on any one of the three keys is enough.
            for (const QStringView key : {u"city", u"name", u"locality"})
                sameCity = sameCity || cityKey(jsonText(properties.value(key))) == city;
            if (!sameCity)
                continue;
        }
        const QJsonArray coordinates = geometryValue.toObject().value(u"coordinates").toArray();
        // GeoJSON order puts longitude first, then latitude.
        if (coordinates.size() < 2)
            continue;
        const std::optional<double> longitude = coordinate(coordinates.at(0), 180);
        const std::optional<double> latitude = coordinate(coordinates.at(1), 90);
        if (!latitude || !longitude)
            continue;
        const DeliveryMapPoint point{*latitude, *longitude};
        // Each new point is compared with every point kept so far, so of two close features the
        // first in feature order stays.
        const bool near = std::any_of(points.cbegin(), points.cend(), [&](const DeliveryMapPoint& taken) {
            return deliveryMapDistanceMetres(taken, point) < 100;
        });
        if (!near)
            points.append(point);
    }
    return points;
}

DeliveryMapResolution deliveryAddressResolution(const QList<DeliveryMapPoint>& candidates) {
    // Only exactly one point is geocoded; two or more are ambiguous even when close to each other
    // beyond 100 metres.
    if (candidates.size() == 1)
        return DeliveryMapResolution::located(DeliveryMapResolutionKind::geocoded, candidates.first());
    return DeliveryMapResolution::without(candidates.isEmpty() ? DeliveryMapResolutionKind::missing
                                                               : DeliveryMapResolutionKind::ambiguous);
}
