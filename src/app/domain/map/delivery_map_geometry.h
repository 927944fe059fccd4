#pragma once

#include "domain/map/delivery_map_resolution.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUrl>
#include <optional>

// The map's geometry and drawing rules: Web-Mercator projection of 256-pixel tiles, the camera and how
// it fits the destinations, markers grouped by position, their colours, and the dark tile colours.

inline constexpr int kDeliveryMapTileSize = 256;
inline constexpr double kDeliveryMapMinZoom = 2;
inline constexpr double kDeliveryMapMaxZoom = 18;
inline constexpr int kDeliveryMapMaxTileZoom = 19;
inline constexpr double kDeliveryMapMarkerSize = 48;

struct DeliveryMapCamera {
    DeliveryMapPoint centre{10, 10};
    double zoom = 2;

    friend bool operator==(const DeliveryMapCamera&, const DeliveryMapCamera&) = default;
};

// Position in the world's pixels at a zoom level (the world is 256 × 2^zoom pixels wide; y grows south).
QPointF deliveryMapWorldPixel(DeliveryMapPoint point, double zoom);
DeliveryMapPoint deliveryMapPointAt(QPointF worldPixel, double zoom);
// Where a point lands in a view of that size centred on the camera.
QPointF deliveryMapScreenPoint(const DeliveryMapCamera& camera, QSizeF view, DeliveryMapPoint point);
DeliveryMapPoint deliveryMapPointAtScreen(const DeliveryMapCamera& camera, QSizeF view, QPointF screen);
double deliveryMapClampZoom(double zoom);

// What "fit all" shows: no point, the default view; one point, it at zoom 13; several, their bounding box
// inside a 55-pixel margin, zoom within 2…15 and not rounded.
DeliveryMapCamera deliveryMapFit(const QList<DeliveryMapPoint>& points, QSizeF view);

// The tiles (z, x, y) a view needs at the camera's zoom rounded down, nearest the centre first; x wraps
// around the world, rows beyond the poles are left out.
struct DeliveryMapTileKey {
    int z = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const DeliveryMapTileKey&, const DeliveryMapTileKey&) = default;
};
inline size_t qHash(const DeliveryMapTileKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.z, key.x, key.y);
}
struct DeliveryMapTilePlacement {
    DeliveryMapTileKey key;
    QRectF target; // where it is drawn in the view
};
QList<DeliveryMapTilePlacement> deliveryMapVisibleTiles(const DeliveryMapCamera& camera, QSizeF view);

// Destinations with a located point, grouped by latitude:longitude written with five decimals, groups in
// the order of their first destination.
struct DeliveryMapGroup {
    QString key;
    DeliveryMapPoint point;   // the first destination's
    QList<qsizetype> members; // indices into the destinations
};
QList<DeliveryMapGroup> deliveryMapGroups(const QList<DeliveryMapDestination>& destinations,
                                          const QHash<QString, DeliveryMapResolution>& resolutions);
QString deliveryMapGroupKey(DeliveryMapPoint point);

// The group under a point of the view (the last drawn wins), given the groups' centres on screen.
std::optional<qsizetype> deliveryMapHit(const QList<QPointF>& centres, QPointF at,
                                        double radius = kDeliveryMapMarkerSize / 2);

// Marker colour (ARGB) of an order, by its workflow status.
quint32 deliveryMapStateColor(const Record& row);

// A tile pixel (ARGB) of the dark theme: each channel becomes c − (0.153072 R + 0.514944 G + 0.051984 B),
// c = 184, 194, 214 for red, green, blue, clamped to 0…255; alpha kept.
quint32 deliveryMapDarkPixel(quint32 argb);

// The resolutions' points, by delivery id.
QList<DeliveryMapPoint> deliveryMapLocatedPoints(const QList<DeliveryMapDestination>& destinations,
                                                 const QHash<QString, DeliveryMapResolution>& resolutions);
