/*
 * Answers the map's outside requests locally: place search, map tiles and two small HTML pages.
 * `handle` picks a branch by path. Tile paths go through a pattern and `tile`, which draws a PNG
 * image. Everything else is treated as a place search: `geocode` matches the query against the
 * built-in place table and returns GeoJSON. The only shared state is the `TestHooks` reference.
 * Its geocoder fault is read on each request, so a fault set between two requests applies to the
 * second one.
 */
#include "map_standins.h"

#include "test_hooks.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <chrono>

namespace {

// Demo gazetteer: the streets and towns of the demo seed, with coordinates placed by hand near the
// districts they name. Approximate, invented for the demo, and not OpenStreetMap data.
struct Place {
    const char* name;
    const char* city; // empty for a town
    const char* countryCode;
    double latitude;
    double longitude;
};

// Search results come out in table order and `limit` cuts from the end, so earlier rows win. A row
// matches when the query contains its name. For example, "Rue Pau, Douala" matches both "Rue Pau"
// and the town "Douala".
constexpr Place kPlaces[] = {
    {"Rue Joss", "Douala", "CM", 4.0435, 9.6920},
    {"Boulevard de la Liberté", "Douala", "CM", 4.0471, 9.6980},
    {"Rue Kitchener", "Douala", "CM", 4.0511, 9.7679},
    {"Rue Pau", "Douala", "CM", 4.0489, 9.6952},
    {"Rue Gallieni", "Douala", "CM", 4.0452, 9.6964},
    {"Rue Njo-Njo", "Douala", "CM", 4.0483, 9.7043},
    {"Rue des Écoles", "Douala", "CM", 4.0625, 9.7051},
    {"Avenue Douala Manga Bell", "Douala", "CM", 4.0395, 9.6990},
    {"Rue Tokoto", "Douala", "CM", 4.0320, 9.6940},
    {"Rue Sylvani", "Douala", "CM", 4.0462, 9.6931},
    {"Rue Alfred Saker", "Douala", "CM", 4.0601, 9.7080},
    {"Rue Castelnau", "Douala", "CM", 4.0470, 9.6948},
    {"Rue Ivy", "Douala", "CM", 4.0458, 9.6975},
    {"Rue Dominique Savio", "Douala", "CM", 4.0640, 9.7022},
    {"Rue de New-Bell", "Douala", "CM", 4.0390, 9.7150},
    {"Rue Bebey Eyidi", "Douala", "CM", 4.0445, 9.6990},
    {"Rue Franqueville", "Douala", "CM", 4.0478, 9.7002},
    {"Rue Mermoz", "Douala", "CM", 4.0440, 9.6958},
    {"Rue Ernest Gamgne", "Douala", "CM", 4.0466, 9.6918},
    {"Rue Kotto", "Douala", "CM", 4.0300, 9.6975},
    {"Rue 1.750", "Yaoundé", "CM", 3.8900, 11.5080},
    {"Rue 1.815", "Yaoundé", "CM", 3.8912, 11.5101},
    {"Rue 1.820", "Yaoundé", "CM", 3.8925, 11.5095},
    {"Rue 1.828", "Yaoundé", "CM", 3.8938, 11.5110},
    {"Rue 1.832", "Yaoundé", "CM", 3.8944, 11.5121},
    {"Rue 1.840", "Yaoundé", "CM", 3.8951, 11.5132},
    {"Rue 1.850", "Yaoundé", "CM", 3.8963, 11.5140},
    {"Rue 1.860", "Yaoundé", "CM", 3.8975, 11.5152},
    {"Rue du Lac Windermere", "Tunis", "TN", 36.8365, 10.2390},
    {"Rue du Lac Léman", "Tunis", "TN", 36.8380, 10.2400},
    {"Rue du Lac Turkana", "Tunis", "TN", 36.8371, 10.2425},
    {"Rue du Lac Victoria", "Tunis", "TN", 36.8392, 10.2436},
    {"Rue du Lac Huron", "Tunis", "TN", 36.8355, 10.2447},
    {"Rue du Lac Michigan", "Tunis", "TN", 36.8348, 10.2418},
    {"Rue du Lac Tanganyika", "Tunis", "TN", 36.8402, 10.2405},
    {"Rue du Lac Ontario", "Tunis", "TN", 36.8410, 10.2429},
    {"Rue du Lac Constance", "Tunis", "TN", 36.8386, 10.2452},
    {"Rue du Lac Malaren", "Tunis", "TN", 36.8361, 10.2461},
    {"Douala", "", "CM", 4.0511, 9.7679},
    {"Yaoundé", "", "CM", 3.8480, 11.5021},
    {"Tunis", "", "TN", 36.8065, 10.1815},
};

// Builds one GeoJSON Feature. Coordinates are written longitude first, as GeoJSON requires: Tunis
// becomes [10.1815, 36.8065]. An empty city marks a town, so "type" is "city" and no "city"
// property is added. Otherwise "type" is "street" and the city is included.
QJsonObject feature(const QString& name, const QString& city, const QString& countryCode, double latitude,
                    double longitude) {
    QJsonObject properties{{QStringLiteral("name"), name},
                           {QStringLiteral("countrycode"), countryCode},
                           {QStringLiteral("source"), QStringLiteral("trevando demo gazetteer")}};
    if (!city.isEmpty())
        properties.insert(QStringLiteral("city"), city);
    properties.insert(QStringLiteral("type"),
                      city.isEmpty() ? QStringLiteral("city") : QStringLiteral("street"));
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("Feature")},
                       {QStringLiteral("geometry"),
                        QJsonObject{{QStringLiteral("type"), QStringLiteral("Point")},
                                    {QStringLiteral("coordinates"), QJsonArray{longitude, latitude}}}},
                       {QStringLiteral("properties"), properties}};
}

// Wraps the features in a FeatureCollection with status 200, including when the array is empty.
GatewayResponse collection(QJsonArray features) {
    return GatewayResponse::json(200,
                                 QJsonObject{{QStringLiteral("type"), QStringLiteral("FeatureCollection")},
                                             {QStringLiteral("features"), features}});
}

// Both title and text are HTML-escaped, so query text echoed into the directions page shows up as
// text and is not read as markup.
GatewayResponse page(const QString& title, const QString& text) {
    GatewayResponse response;
    response.status = 200;
    response.setHeader("Content-Type", "text/html; charset=utf-8");
    response.body =
        QStringLiteral("<!doctype html><html lang=\"fr\"><meta charset=\"utf-8\"><title>%1</title>"
                       "<body><h1>%1</h1><p>%2</p></body></html>")
            .arg(title.toHtmlEscaped(), text.toHtmlEscaped())
            .toUtf8();
    return response;
}

// A 3 × 5 pixel font for the digits and "/" written on the synthetic tiles (no font machinery needed).
constexpr const char* kGlyphs[11] = {"111101101101111", "010110010010111", "111001111100111",
                                     "111001111001111", "101101111001001", "111100111001111",
                                     "111100111101111", "111001001001001", "111101111101111",
                                     "111101111001111", "001001010100100"};

// Draws digits and "/" from the 3×5 table, each dot enlarged to a `scale`×`scale` square. Every
// character moves the pen by 4 × `scale`: three columns plus one blank. Other characters draw
// nothing but still take up that space. Pixels outside the image are skipped.
void drawText(QImage& image, const QString& text, int left, int top, int scale, QRgb colour) {
    int x = left;
    for (const QChar c : text) {
        // `digitValue` is -1 for anything that is not a digit, and the `glyph >= 0` test below
        // relies on that to skip the character.
        const int glyph = c == QLatin1Char('/') ? 10 : c.digitValue();
        if (glyph >= 0) {
            for (int row = 0; row < 5; ++row) {
                for (int column = 0; column < 3; ++column) {
                    if (kGlyphs[glyph][row * 3 + column] != '1')
                        continue;
                    for (int dy = 0; dy < scale; ++dy) {
                        for (int dx = 0; dx < scale; ++dx) {
                            const int px = x + column * scale + dx;
                            const int py = top + row * scale + dy;
                            if (px >= 0 && py >= 0 && px < image.width() && py < image.height())
                                image.setPixel(px, py, colour);
                        }
                    }
                }
            }
        }
        // With scale 3, each glyph is 9×15 pixels and the next one starts 12 pixels to the right.
        x += 4 * scale;
    }
}

} // namespace

// Matches by prefix for tiles and directions, so "/maps/directions" is served too. The search
// endpoint is matched with or without its trailing slash.
bool MapStandIns::serves(const QString& path) {
    return path == QLatin1String("/api/") || path == QLatin1String("/api") ||
           path.startsWith(QLatin1String("/tiles/")) || path == QLatin1String("/copyright") ||
           path.startsWith(QLatin1String("/maps/dir"));
}

QCoro::Task<GatewayResponse> MapStandIns::handle(GatewayRequest request) {
    // HEAD is let through with GET. Any other method gets 405 before the path is looked at.
    if (request.method != "GET" && request.method != "HEAD")
        co_return GatewayResponse::jsonText(405, R"({"message":"Use GET"})");
    const QString path = request.path;
    if (path.startsWith(QLatin1String("/tiles/"))) {
        // The digit counts keep `toInt` far from overflow: at most 2 digits for z and 7 for x and
        // y. `tile` then checks the real range. For example, "/tiles/3/9/2.png" matches the
        // pattern, but x = 9 is at least 2³ = 8, so the result is empty and the answer is 404.
        static const QRegularExpression pattern(
            QStringLiteral("^/tiles/(\\d{1,2})/(\\d{1,7})/(\\d{1,7})\\.png$"));
        const QRegularExpressionMatch match = pattern.match(path);
        const QByteArray png = match.hasMatch() ? tile(match.captured(1).toInt(), match.captured(2).toInt(),
                                                       match.captured(3).toInt())
                                                : QByteArray();
        if (png.isEmpty())
            co_return GatewayResponse::jsonText(404, R"({"message":"No such tile"})");
        GatewayResponse response;
        response.setHeader("Content-Type", "image/png");
        // Tiles depend only on z/x/y, so clients may cache them for a day (86400 seconds).
        response.setHeader("Cache-Control", "max-age=86400");
        response.body = png;
        co_return response;
    }
    if (path == QLatin1String("/copyright"))
        co_return page(QStringLiteral("© OpenStreetMap contributors"),
                       QStringLiteral("Page locale de démonstration : la carte réelle utilise les données "
                                      "OpenStreetMap, disponibles sous licence ODbL."));
    if (path.startsWith(QLatin1String("/maps/dir")))
        co_return page(QStringLiteral("Itinéraire"),
                       QStringLiteral("itinéraire hors ligne vers %1")
                           .arg(request.queryValue(QStringLiteral("destination"))));

    // "slow_head" delays the whole answer before it is built. "slow_body" builds the answer
    // normally and only sets its `bodyDelayMs`. The other fault modes are handled inside
    // `geocode`.
    const TestHooks::GeocoderFault fault = m_hooks.geocoderFault();
    if (fault.mode == QLatin1String("slow_head"))
        co_await QCoro::sleepFor(std::chrono::milliseconds(fault.delayMs));
    GatewayResponse response = geocode(request);
    if (fault.mode == QLatin1String("slow_body"))
        response.bodyDelayMs = fault.delayMs;
    co_return response;
}

// Fault modes that replace the answer are checked before the query is validated, so they answer
// even an empty search. The "ambiguous", "near_duplicate" and "other_country" modes add extra
// features further down.
GatewayResponse MapStandIns::geocode(const GatewayRequest& request) const {
    const QString mode = m_hooks.geocoderFault().mode;
    if (mode == QLatin1String("status_403"))
        return GatewayResponse::jsonText(403, R"({"message":"Forbidden, test hook"})");
    if (mode == QLatin1String("status_429"))
        return GatewayResponse::jsonText(429, R"({"message":"Too many requests, test hook"})");
    if (mode == QLatin1String("not_json")) {
        GatewayResponse response;
        response.setHeader("Content-Type", "text/html");
        response.body = "<html>not a geocoder</html>";
        return response;
    }
    if (mode == QLatin1String("oversized")) {
        QJsonArray features;
        for (int i = 0; i < 2000; ++i)
            features.append(feature(QStringLiteral("Remplissage %1").arg(i), QStringLiteral("Nulle-part"),
                                    QStringLiteral("ZZ"), 0, 0));
        return collection(features);
    }

    const QString query = request.queryValue(QStringLiteral("q")).trimmed();
    bool limitOk = false;
    int limit = request.queryValue(QStringLiteral("limit")).toInt(&limitOk);
    // A missing, non-numeric, zero or negative limit falls back to 15.
    if (!limitOk || limit <= 0)
        limit = 15;
    if (query.isEmpty())
        return GatewayResponse::jsonText(400, R"({"message":"empty search string"})");

    // Streets first; a town answers only when no street of the query is known, as a search engine
    // ranks the most precise match first.
    QList<const Place*> streets;
    QList<const Place*> towns;
    // Each row goes into `streets` if it has a city, otherwise into `towns`. Only one of the two
    // lists is returned.
    for (const Place& place : kPlaces) {
        if (!query.contains(QString::fromUtf8(place.name), Qt::CaseInsensitive))
            continue;
        (*place.city ? streets : towns).append(&place);
    }
    const QList<const Place*>& found = streets.isEmpty() ? towns : streets;
    QJsonArray features;
    for (const Place* place : found) {
        const QString name = QString::fromUtf8(place->name);
        const QString city = QString::fromUtf8(place->city);
        const QString country = QString::fromLatin1(place->countryCode);
        features.append(feature(name, city, country, place->latitude, place->longitude));
        // The extra features count toward `limit` like the others. With limit 1, only the first
        // real match survives.
        if (mode == QLatin1String("ambiguous")) // a namesake about 2 km away
            features.append(feature(name, city, country, place->latitude + 0.018, place->longitude));
        else if (mode == QLatin1String("near_duplicate")) // the same place, indexed twice 50 m apart
            features.append(feature(name, city, country, place->latitude + 0.00045, place->longitude));
        else if (mode == QLatin1String("other_country"))
            features.append(feature(name, city, QStringLiteral("FR"), 48.85, 2.35));
    }
    // Trimming happens after the fault-mode extras are added. For example, two streets in
    // "ambiguous" mode give 4 features, and limit 3 drops the last namesake.
    while (features.size() > limit)
        features.removeLast();
    return collection(features);
}

// Valid tiles have z from 0 to 19, with x and y from 0 to 2^z − 1. At z = 2, x and y run from 0 to
// 3. Anything else returns empty bytes, which `handle` turns into 404.
QByteArray MapStandIns::tile(int z, int x, int y) {
    if (z < 0 || z > 19 || x < 0 || y < 0 || x >= (1 << z) || y >= (1 << z))
        return {};
    QImage image(256, 256, QImage::Format_RGB32);
    // A checkerboard of two pale tints, so that neighbouring tiles are told apart.
    image.fill(((x + y) % 2 == 0) ? qRgb(236, 240, 232) : qRgb(226, 234, 240));
    {
        // The painter is scoped so it is finished before `drawText` sets pixels directly and
        // before the image is encoded.
        QPainter painter(&image);
        painter.setPen(QPen(QColor(170, 180, 190), 1));
        // One line every 32 pixels gives an 8×8 grid on the 256-pixel tile.
        for (int at = 0; at < 256; at += 32) {
            painter.drawLine(at, 0, at, 255);
            painter.drawLine(0, at, 255, at);
        }
        painter.setPen(QPen(QColor(110, 120, 135), 2));
        painter.drawRect(1, 1, 254, 254);
    }
    // The largest label, "19/524287/524287", has 16 characters × 12 pixels = 192 pixels. Starting
    // at x = 12, it fits inside the tile.
    drawText(image, QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y), 12, 12, 3, qRgb(80, 90, 105));
    QByteArray png;
    // The PNG is encoded into memory through a buffer writing into `png`. If encoding fails, the
    // result is empty.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
