/*
 * Converts between latitude/longitude, world pixels and view pixels under the Web-Mercator
 * projection, and uses this for the camera fit, the tiles to draw, the marker groups, hit testing
 * and the drawing colours. World pixels at the camera's zoom are the shared frame: each screen
 * conversion projects the camera centre first and then works with offsets from it. Groups and
 * located points find a destination's resolution by its delivery_id text.
 */
#include "domain/map/delivery_map_geometry.h"

#include "domain/orders/delivery_rules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Latitudes are clamped to this bound before projecting, because at ±90° the tangent and secant
// diverge and y would not be finite.
constexpr double kMaxLatitude = 85.0511287798066;

// Fractional zooms scale as well: zoom 0 gives 256 pixels, zoom 1 gives 512 and zoom 2.5 about
// 1448.
double worldSize(double zoom) {
    return kDeliveryMapTileSize * std::exp2(zoom);
}

} // namespace

QPointF deliveryMapWorldPixel(DeliveryMapPoint point, double zoom) {
    const double size = worldSize(zoom);
    const double latitude = std::clamp(point.latitude, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180;
    // At zoom 0, latitude 0 and longitude 0 give x = 180/360 × 256 = 128 and y = (1 − ln 1/π)/2 ×
    // 256 = 128, the world's centre; northern latitudes give a smaller y.
    const double x = (point.longitude + 180) / 360 * size;
    const double y =
        (1 - std::log(std::tan(latitude) + 1 / std::cos(latitude)) / std::numbers::pi) / 2 * size;
    return {x, y};
}

DeliveryMapPoint deliveryMapPointAt(QPointF worldPixel, double zoom) {
    const double size = worldSize(zoom);
    const double longitude = worldPixel.x() / size * 360 - 180;
    const double n = std::numbers::pi * (1 - 2 * worldPixel.y() / size);
    const double latitude = std::atan(std::sinh(n)) * 180 / std::numbers::pi;
    return {latitude, longitude};
}

QPointF deliveryMapScreenPoint(const DeliveryMapCamera& camera, QSizeF view, DeliveryMapPoint point) {
    const QPointF centre = deliveryMapWorldPixel(camera.centre, camera.zoom);
    const QPointF at = deliveryMapWorldPixel(point, camera.zoom);
    // The camera centre lands in the middle of the view: in an 800 × 600 view, a point 10 world
    // pixels east of the centre is drawn at (410, 300).
    return at - centre + QPointF(view.width() / 2, view.height() / 2);
}

DeliveryMapPoint deliveryMapPointAtScreen(const DeliveryMapCamera& camera, QSizeF view, QPointF screen) {
    const QPointF centre = deliveryMapWorldPixel(camera.centre, camera.zoom);
    return deliveryMapPointAt(centre + screen - QPointF(view.width() / 2, view.height() / 2), camera.zoom);
}

double deliveryMapClampZoom(double zoom) {
    return std::clamp(zoom, kDeliveryMapMinZoom, kDeliveryMapMaxZoom);
}

DeliveryMapCamera deliveryMapFit(const QList<DeliveryMapPoint>& points, QSizeF view) {
    if (points.isEmpty())
        return {};
    if (points.size() == 1)
        return {points.first(), 13};
    double north = -90, south = 90, west = 180, east = -180;
    for (const DeliveryMapPoint& point : points) {
        north = std::max(north, point.latitude);
        south = std::min(south, point.latitude);
        west = std::min(west, point.longitude);
        east = std::max(east, point.longitude);
    }
    // At zoom 0 the box measures this many pixels; each zoom step doubles it.
    const QPointF topLeft = deliveryMapWorldPixel({north, west}, 0);
    const QPointF bottomRight = deliveryMapWorldPixel({south, east}, 0);
    // The 1e-9 floor keeps the divisions below finite when all points share a longitude or a
    // latitude; room then becomes huge and the zoom is capped at 15.
    const double width = std::max(bottomRight.x() - topLeft.x(), 1e-9);
    const double height = std::max(bottomRight.y() - topLeft.y(), 1e-9);
    constexpr double margin = 55;
    // The tighter axis decides: in an 800 × 600 view, a box of 1 × 0.5 pixels gives min(690, 980)
    // = 690, so the zoom is log2 690 ≈ 9.43; a view side of 110 pixels or less makes room ≤ 0.
    const double room = std::min((view.width() - 2 * margin) / width, (view.height() - 2 * margin) / height);
    // The camera cannot go below zoom 2, so neither does the fit.
    const double zoom =
        room > 0 ? std::clamp(std::log2(room), kDeliveryMapMinZoom, 15.0) : kDeliveryMapMinZoom;
    // The centre is the midpoint in projected pixels, not the mean latitude of the box.
    const DeliveryMapPoint centre = deliveryMapPointAt((topLeft + bottomRight) / 2, 0);
    return {centre, zoom};
}

QList<DeliveryMapTilePlacement> deliveryMapVisibleTiles(const DeliveryMapCamera& camera, QSizeF view) {
    // At zoom 3.5, the view draws level-3 tiles stretched to 256 × 2^0.5 ≈ 362 pixels, with eight
    // tiles per row.
    const int z = std::clamp(int(std::floor(camera.zoom)), 0, kDeliveryMapMaxTileZoom);
    const double scale = std::exp2(camera.zoom - z);
    const double tile = kDeliveryMapTileSize * scale;
    const QPointF centre = deliveryMapWorldPixel(camera.centre, camera.zoom);
    const QPointF origin = centre - QPointF(view.width() / 2, view.height() / 2); // world pixel at (0, 0)
    const int count = 1 << z;
    const int firstX = int(std::floor(origin.x() / tile));
    const int lastX = int(std::floor((origin.x() + view.width()) / tile));
    const int firstY = std::max(0, int(std::floor(origin.y() / tile)));
    // Rows are limited to the world's 0…count − 1, but columns are not; they wrap in the loop
    // below.
    const int lastY = std::min(count - 1, int(std::floor((origin.y() + view.height()) / tile)));
    QList<DeliveryMapTilePlacement> tiles;
    for (int y = firstY; y <= lastY; ++y) {
        for (int x = firstX; x <= lastX; ++x) {
            // With 8 tiles per row, column −1 wraps to 7 while target keeps the unwrapped place,
            // so the copy is drawn beside its neighbours.
            const int wrapped = ((x % count) + count) % count;
            tiles.append({{z, wrapped, y}, QRectF(x * tile - origin.x(), y * tile - origin.y(), tile, tile)});
        }
    }
    const QPointF middle(view.width() / 2, view.height() / 2);
    std::stable_sort(tiles.begin(), tiles.end(), [&](const auto& a, const auto& b) {
        const QPointF da = a.target.center() - middle;
        const QPointF db = b.target.center() - middle;
        return QPointF::dotProduct(da, da) < QPointF::dotProduct(db, db);
    });
    return tiles;
}

// Five fixed decimals merge nearby points: 48.123451 and 48.123454 both give 48.12345.
QString deliveryMapGroupKey(DeliveryMapPoint point) {
    return QString::number(point.latitude, 'f', 5) + u':' + QString::number(point.longitude, 'f', 5);
}

QList<DeliveryMapGroup> deliveryMapGroups(const QList<DeliveryMapDestination>& destinations,
                                          const QHash<QString, DeliveryMapResolution>& resolutions) {
    QList<DeliveryMapGroup> groups;
    QHash<QString, qsizetype> byKey;
    for (qsizetype i = 0; i < destinations.size(); ++i) {
        const auto it = resolutions.constFind(jsonText(destinations.at(i).row().value(u"delivery_id")));
        // Destinations with no resolution or no point are skipped, yet members keep indices into
        // the full list; byKey sends a repeated key to its existing group.
        if (it == resolutions.constEnd() || !it->point)
            continue;
        const QString key = deliveryMapGroupKey(*it->point);
        const auto found = byKey.constFind(key);
        if (found != byKey.constEnd()) {
            groups[*found].members.append(i);
            continue;
        }
        byKey.insert(key, groups.size());
        groups.append({key, *it->point, {i}});
    }
    return groups;
}

std::optional<qsizetype> deliveryMapHit(const QList<QPointF>& centres, QPointF at, double radius) {
    // Scanning from the end returns the last centre within the radius, which is the marker drawn
    // on top; comparing squared distances avoids a square root.
    for (qsizetype i = centres.size() - 1; i >= 0; --i) {
        const QPointF d = centres.at(i) - at;
        if (QPointF::dotProduct(d, d) <= radius * radius)
            return i;
    }
    return std::nullopt;
}

quint32 deliveryMapStateColor(const Record& row) {
    const QString status = deliveryWorkflowStatus(row);
    if (status == u"deposited")
        return 0xFF00897B;
    if (status == u"sold")
        return 0xFFAD6B00;
    if (status == u"cancelled")
        return 0xFFC23960;
    return 0xFF1667CE;
}

quint32 deliveryMapDarkPixel(quint32 argb) {
    const double r = (argb >> 16) & 0xFF;
    const double g = (argb >> 8) & 0xFF;
    const double b = argb & 0xFF;
    // The weights total 0.72, so white gives grey 183.6 and channels (0, 10, 30) after rounding,
    // while black gives (184, 194, 214); light tiles therefore turn dark.
    const double grey = 0.153072 * r + 0.514944 * g + 0.051984 * b;
    auto channel = [&](double c) { return quint32(std::clamp(std::lround(c - grey), 0L, 255L)); };
    return (argb & 0xFF000000u) | channel(184) << 16 | channel(194) << 8 | channel(214);
}

QList<DeliveryMapPoint> deliveryMapLocatedPoints(const QList<DeliveryMapDestination>& destinations,
                                                 const QHash<QString, DeliveryMapResolution>& resolutions) {
    QList<DeliveryMapPoint> points;
    for (const DeliveryMapDestination& destination : destinations) {
        const auto it = resolutions.constFind(jsonText(destination.row().value(u"delivery_id")));
        if (it != resolutions.constEnd() && it->point)
            points.append(*it->point);
    }
    return points;
}
