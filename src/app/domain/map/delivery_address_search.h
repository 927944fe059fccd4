#pragma once

#include "domain/map/delivery_map_resolution.h"

#include <QJsonObject>
#include <QList>

// Rules of the address search: what an answer of the geocoding service means for one destination.

// Geodesic distance on the WGS 84 ellipsoid, rounded to whole metres.
double deliveryMapDistanceMetres(DeliveryMapPoint a, DeliveryMapPoint b);

// The points of the answer's features that match the destination, in feature order: same country (when
// the destination has one), same city (when it has one; compared on their NFC forms, ignoring case), valid
// coordinates; a point closer than 100 metres to one already taken is not taken again.
QList<DeliveryMapPoint> deliveryAddressCandidates(const QJsonObject& answer,
                                                  const DeliveryMapDestination& destination);

// One point: geocoded; several: ambiguous; none: missing.
DeliveryMapResolution deliveryAddressResolution(const QList<DeliveryMapPoint>& candidates);
