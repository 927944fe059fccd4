/*
 * Tests the delivery map rules. They cover geocoder candidates and how they resolve, distances,
 * grouping located destinations into markers, and fitting the camera and choosing tiles. They also
 * cover hit testing, state colours and darkened pixels, filters and their menu entries, and
 * outside links. Helpers build rows from JSON and geocoder answers in a feature-list shape, with
 * coordinates in longitude, latitude order. Each test calls free functions with plain values. The
 * link test alone touches shared state: it changes the default QLocale and restores it before
 * asserting.
 */
#include "domain/map/delivery_address_search.h"
#include "domain/map/delivery_map_filters.h"
#include "domain/map/delivery_map_geometry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QUrlQuery>
#include <cmath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Invalid text gives an empty Record; the callers below pass valid JSON.
Record json(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The address JSON becomes the destination record, so "{}" yields a destination with no address
// data. Id and status default to "d1" and "planned", with no courier.
DeliveryMapDestination destination(const char* address, const char* id = "d1",
                                   const char* status = "planned") {
    Record row = json(R"({"invoice_number":"F-1","courier_member_id":null,"courier_name":null})");
    row.insert(u"delivery_id"_s, QString::fromUtf8(id));
    row.insert(u"status"_s, QString::fromUtf8(status));
    row.insert(u"destination"_s, json(address));
    return DeliveryMapDestination(row);
}

// Coordinates are stored longitude first, the reverse of the parameter order. The defaults match
// the Douala address used below.
QJsonObject feature(double lat, double lon, const char* country = "CM", const char* city = "Douala",
                    const char* name = "Rue Joss") {
    return QJsonObject{{u"type"_s, u"Feature"_s},
                       {u"geometry"_s, QJsonObject{{u"coordinates"_s, QJsonArray{lon, lat}}}},
                       {u"properties"_s, QJsonObject{{u"countrycode"_s, QString::fromUtf8(country)},
                                                     {u"city"_s, QString::fromUtf8(city)},
                                                     {u"name"_s, QString::fromUtf8(name)}}}};
}

// Wraps the features under "features", the key the candidate reader looks for.
QJsonObject answer(QJsonArray features) {
    return QJsonObject{{u"features"_s, features}};
}

} // namespace

// A feature is kept when its country code equals the destination's country without regard to case,
// or the destination has none. Its city, or else its name, must match the destination city after
// trimming and case folding. Its coordinates, numbers or text, must be in range. Points 0.00045°
// apart (about 50 m) merge into one, while 0.018° (about 2 km) stays two. One point resolves as
// geocoded, several as ambiguous, none as missing.
TEST(DeliveryAddressSearch, CandidatesKeepMatchingDistinctPointsInOrder) {
    const char* douala = R"({"street_line":"Rue Joss","city":"Douala","country_code":"cm"})";
    const QJsonObject malformed = QJsonObject{{u"properties"_s, 3}, {u"geometry"_s, QJsonObject{}}};
    const QJsonObject textCoordinates{
        {u"geometry"_s, QJsonObject{{u"coordinates"_s, QJsonArray{u"9.7"_s, u"4.05"_s}}}},
        {u"properties"_s, QJsonObject{{u"countrycode"_s, u"cm"_s}, {u"city"_s, u" DOUALA "_s}}}};
    struct Case {
        const char* name;
        const char* address;
        QJsonArray features;
        DeliveryMapResolutionKind kind;
        qsizetype points;
    };
    const Case cases[] = {
        {"one result", douala, {feature(4.05, 9.70)}, DeliveryMapResolutionKind::geocoded, 1},
        {"two results 50 m apart are one place",
         douala,
         {feature(4.05, 9.70), feature(4.05045, 9.70)},
         DeliveryMapResolutionKind::geocoded,
         1},
        {"two results 2 km apart",
         douala,
         {feature(4.05, 9.70), feature(4.068, 9.70)},
         DeliveryMapResolutionKind::ambiguous,
         2},
        {"another country is ignored",
         douala,
         {feature(48.85, 2.35, "FR", "Douala"), feature(4.05, 9.70)},
         DeliveryMapResolutionKind::geocoded,
         1},
        {"without a country any country is accepted",
         R"({"street_line":"Rue Joss","city":"Douala"})",
         {feature(48.85, 2.35, "FR")},
         DeliveryMapResolutionKind::geocoded,
         1},
        {"another city is ignored",
         douala,
         {feature(3.85, 11.5, "CM", "Yaoundé")},
         DeliveryMapResolutionKind::missing,
         0},
        {"the city may be the result's name",
         R"({"city":"Douala"})",
         {feature(4.05, 9.70, "CM", "", "Douala")},
         DeliveryMapResolutionKind::geocoded,
         1},
        {"coordinates out of range, missing or malformed",
         douala,
         {feature(95, 9.70), feature(4.05, 181), QJsonObject{{u"geometry"_s, QJsonObject{}}}, malformed, 7},
         DeliveryMapResolutionKind::missing,
         0},
        {"coordinates and country as text, city trimmed and in capitals",
         douala,
         {textCoordinates},
         DeliveryMapResolutionKind::geocoded,
         1},
        {"no features", douala, {}, DeliveryMapResolutionKind::missing, 0},
    };
    // The count is checked first, then the resolution derived from those same points.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<DeliveryMapPoint> points =
            deliveryAddressCandidates(answer(c.features), destination(c.address));
        EXPECT_EQ(points.size(), c.points);
        EXPECT_EQ(deliveryAddressResolution(points).kind, c.kind);
    }
}

TEST(DeliveryAddressSearch, CitiesAreComparedOnTheirComposedForms) {
    // "Yaoundé" written with a combining accent on one side and a precomposed é on the other.
    const QString decomposed = u"Yaounde\u0301"_s;
    // The row has a city and no country, so only the city comparison decides whether the feature
    // is kept.
    Record row;
    row.insert(u"delivery_id"_s, u"d"_s);
    row.insert(u"destination"_s, QJsonObject{{u"city"_s, decomposed}});
    const QList<DeliveryMapPoint> points = deliveryAddressCandidates(
        answer({feature(3.85, 11.5, "CM", "Yaoundé")}), DeliveryMapDestination(row));
    EXPECT_EQ(points.size(), 1);
}

TEST(DeliveryAddressSearch, DistancesAreGeodesicAndRounded) {
    EXPECT_EQ(deliveryMapDistanceMetres({0, 0}, {0, 0}), 0);
    // One degree of latitude at the equator on WGS 84.
    EXPECT_EQ(deliveryMapDistanceMetres({0, 0}, {1, 0}), 110574);
    // The same 0.00045° step the candidate test treats as one place comes out as 50 whole metres.
    EXPECT_EQ(deliveryMapDistanceMetres({4.05, 9.7}, {4.05045, 9.7}), 50);
}

// Each group key is latitude and longitude at five decimals joined by ":". Members are indexes
// into the destination list, groups keep the order of their first member, and a group's point is
// its first member's exact point. Trace: a (4.048301) and c (4.048304, 9.704304) both give
// "4.04830:9.70430". e (4.04831) does not. d has no point and joins no group.
TEST(DeliveryMapGeometry, GroupsAtFiveDecimalsKeepFirstOrder) {
    const QList<DeliveryMapDestination> destinations{destination("{}", "a"), destination("{}", "b"),
                                                     destination("{}", "c"), destination("{}", "d"),
                                                     destination("{}", "e")};
    QHash<QString, DeliveryMapResolution> resolutions;
    using Kind = DeliveryMapResolutionKind;
    resolutions.insert(u"a"_s, DeliveryMapResolution::located(Kind::supplied, {4.048301, 9.7043}));
    resolutions.insert(u"b"_s, DeliveryMapResolution::located(Kind::geocoded, {1, 1}));
    resolutions.insert(u"c"_s, DeliveryMapResolution::located(Kind::supplied, {4.048304, 9.704304}));
    resolutions.insert(u"d"_s, DeliveryMapResolution::without(Kind::ambiguous));
    resolutions.insert(u"e"_s, DeliveryMapResolution::located(Kind::supplied, {4.04831, 9.7043}));
    const QList<DeliveryMapGroup> groups = deliveryMapGroups(destinations, resolutions);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].key, u"4.04830:9.70430");
    EXPECT_EQ(groups[0].members, (QList<qsizetype>{0, 2}));
    EXPECT_EQ(groups[0].point, (DeliveryMapPoint{4.048301, 9.7043}));
    EXPECT_EQ(groups[1].members, (QList<qsizetype>{1}));
    EXPECT_EQ(groups[2].members, (QList<qsizetype>{4}));
}

TEST(DeliveryMapGeometry, FitShowsNoneOneOrAllWithinTheZoomLimits) {
    const QSizeF view(800, 500);
    // With no points the camera sits at 10, 10 at zoom 2; a single point is centred at zoom 13.
    EXPECT_EQ(deliveryMapFit({}, view), (DeliveryMapCamera{{10, 10}, 2}));
    EXPECT_EQ(deliveryMapFit({{4.05, 9.7}}, view), (DeliveryMapCamera{{4.05, 9.7}, 13}));

    // Two points a few metres apart would fit at zoom 20 and more: the fit stops at 15.
    EXPECT_EQ(deliveryMapFit({{4.05, 9.7}, {4.05001, 9.70001}}, view).zoom, 15);
    // Points across the world would need less than zoom 2: the camera stops at 2.
    EXPECT_EQ(deliveryMapFit({{60, -170}, {-60, 170}}, view).zoom, 2);

    // In between: every point is inside the view, at least 55 pixels from its edges, at a fractional zoom.
    const QList<DeliveryMapPoint> points{{4.03, 9.69}, {4.06, 9.77}, {4.05, 9.70}};
    const DeliveryMapCamera camera = deliveryMapFit(points, view);
    EXPECT_GT(camera.zoom, 2);
    EXPECT_LT(camera.zoom, 15);
    EXPECT_NE(camera.zoom, std::floor(camera.zoom));
    // Tracks the smallest distance from any point to any view edge; the fit leaves about 55 pixels
    // on the tightest side.
    double nearest = 1e9;
    for (const DeliveryMapPoint& point : points) {
        const QPointF at = deliveryMapScreenPoint(camera, view, point);
        nearest = std::min({nearest, at.x(), at.y(), view.width() - at.x(), view.height() - at.y()});
    }
    EXPECT_NEAR(nearest, 55, 0.5);
}

TEST(DeliveryMapGeometry, ProjectionRoundTripsAndTilesCoverTheView) {
    const DeliveryMapPoint point{4.0511, 9.7679};
    // Projecting to world pixels at a fractional zoom and back must return the point to within
    // 1e-9 degrees.
    const DeliveryMapPoint back = deliveryMapPointAt(deliveryMapWorldPixel(point, 13.4), 13.4);
    EXPECT_NEAR(back.latitude, point.latitude, 1e-9);
    EXPECT_NEAR(back.longitude, point.longitude, 1e-9);

    // Zoom 2 at the default centre: a 4 × 4 world (1024 pixels); a 1000 × 600 view needs every tile.
    const auto tiles = deliveryMapVisibleTiles({}, QSizeF(1000, 600));
    QSet<QString> keys;
    // Every tile is at zoom 2 with x and y in 0 to 3; the 16 distinct keys show that the whole 4 ×
    // 4 world is requested.
    for (const auto& tile : tiles) {
        EXPECT_EQ(tile.key.z, 2);
        EXPECT_TRUE(tile.key.x >= 0 && tile.key.x < 4 && tile.key.y >= 0 && tile.key.y < 4);
        keys.insert(u"%1/%2"_s.arg(tile.key.x).arg(tile.key.y));
    }
    EXPECT_EQ(keys.size(), 16);
    // The first tile asked for is the one under the centre.
    EXPECT_TRUE(tiles.first().target.contains(QPointF(500, 300)));
}

// The hit is the last listed centre within reach, so at 105, 100 marker 1 beats marker 0, which is
// just as close. Points 23 pixels below the third centre hit and 25 pixels miss, which puts the
// radius between 23 and 25.
TEST(DeliveryMapGeometry, HitTestFindsTheTopMarkerWithinItsRadius) {
    const QList<QPointF> centres{{100, 100}, {110, 100}, {300, 300}};
    EXPECT_EQ(deliveryMapHit(centres, {105, 100}), 1);
    EXPECT_EQ(deliveryMapHit(centres, {300, 323}), 2);
    EXPECT_EQ(deliveryMapHit(centres, {300, 325}), std::nullopt);
}

TEST(DeliveryMapGeometry, StateColoursAndDarkPixels) {
    const struct {
        const char* status;
        quint32 colour;
    } colours[] = {{"deposited", 0xFF00897B},
                   {"cancelled", 0xFFC23960},
                   {"planned", 0xFF1667CE},
                   {"delivered", 0xFF1667CE},
                   {"sold", 0xFFAD6B00}};
    for (const auto& c : colours) {
        SCOPED_TRACE(c.status);
        Record row;
        row.insert(u"status"_s, QString::fromUtf8(c.status));
        EXPECT_EQ(deliveryMapStateColor(row), c.colour);
    }
    const struct {
        quint32 in;
        quint32 out;
    } pixels[] = {
        {0xFF000000, 0xFFB8C2D6}, // black: the constants themselves
        {0xFFFFFFFF, 0xFF000A1E}, // white: 255 × 0.72 = 183.6 taken from each
        {0x80FF0000, 0x80919BAF}, // red, half transparent: alpha kept
        {0xFF00FF00, 0xFF353F53}, // green weighs most
        {0xFF0000FF, 0xFFABB5C9},
    };
    for (const auto& p : pixels) {
        // The input pixel is printed as a decimal number.
        SCOPED_TRACE(p.in);
        EXPECT_EQ(deliveryMapDarkPixel(p.in), p.out);
    }
}

// Empty filters match. The courier filter compares courier_member_id. The state filter judges the
// courier claim, not the raw status. "unlocated" matches a resolution with no point or no
// resolution at all. The search ignores case and finds "fa-7 rue" across the invoice number and
// the street.
TEST(DeliveryMapFilters, PredicateCombinesCourierStateAndSearch) {
    Record row = json(R"({"delivery_id":"x","invoice_number":"FA-7","status":"assigned",
        "courier_member_id":"m1","courier_name":"Jean",
        "destination":{"street_line":"Rue Joss","city":"Douala"}})");
    const DeliveryMapDestination d(row);
    const DeliveryMapResolution located =
        DeliveryMapResolution::located(DeliveryMapResolutionKind::supplied, {1, 1});
    const DeliveryMapResolution ambiguous =
        DeliveryMapResolution::without(DeliveryMapResolutionKind::ambiguous);
    struct Case {
        DeliveryMapFilterValues filters;
        const DeliveryMapResolution* resolution;
        bool matches;
    };
    const Case cases[] = {
        {{}, &located, true},
        {{.courier = u"m1"_s}, &located, true},
        {{.courier = u"unassigned"_s}, &located, false},
        {{.state = u"planned"_s}, &located, true}, // no claim yet: "planned" whatever the raw status
        {{.state = u"assigned"_s}, &located, false},
        {{.state = u"unlocated"_s}, &located, false},
        {{.state = u"unlocated"_s}, &ambiguous, true},
        {{.state = u"unlocated"_s}, nullptr, true},
        {{.search = u"fa-7 rue"_s}, nullptr, true},
        {{.search = u"jean"_s}, nullptr, true},
        {{.search = u"yaoundé"_s}, nullptr, false},
    };
    // An index traces each row, since the filter values print poorly.
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(deliveryMapMatches(d, cases[i].resolution, cases[i].filters), cases[i].matches);
    }
}

// The list starts with the "all" and "unassigned" entries. Each courier id then appears once, in
// first-seen order, labelled with the name from the last row carrying that id. Rows with a null id
// add nothing further.
TEST(DeliveryMapFilters, CourierEntriesFollowTheDestinations) {
    const QList<DeliveryMapDestination> destinations{
        DeliveryMapDestination(json(R"({"courier_member_id":"m1","courier_name":"Jean"})")),
        DeliveryMapDestination(json(R"({"courier_member_id":null})")),
        DeliveryMapDestination(json(R"({"courier_member_id":"m1","courier_name":"Jean B."})"))};
    const auto entries = deliveryMapCourierEntries(destinations);
    const QList<QPair<QString, QString>> expected{
        {u"all"_s, u"Tous les livreurs"_s}, {u"unassigned"_s, u"Non affectée"_s}, {u"m1"_s, u"Jean B."_s}};
    EXPECT_EQ(entries, expected);
    // The state entries begin with the "all" label, then the "À prendre" entry, and end with
    // unlocated.
    EXPECT_EQ(deliveryMapStateEntries().first().second, u"Tous les états");
    EXPECT_EQ(deliveryMapStateEntries().at(1).second, u"À prendre");
    EXPECT_EQ(deliveryMapStateEntries().last(), (QPair<QString, QString>{u"unlocated"_s, u"À localiser"_s}));
}

TEST(DeliveryMapFilters, LinksKeepTheBasePrefixAndWriteNumbersWithAFullStop) {
    // The user's locale must not turn 4.0511 into "4,0511".
    const QLocale previous;
    // French numbers use a decimal comma, so a formatter that followed the default locale would
    // break the destination; the locale is restored before any assertion runs.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // The directions path and query are appended to the given base, with the destination written
    // as "lat,lon".
    const QUrl directions = deliveryMapDirectionsUrl(QUrl(u"https://www.google.com"_s), {4.0511, -9.7679});
    QLocale::setDefault(previous);
    EXPECT_EQ(directions.toString(QUrl::FullyDecoded),
              u"https://www.google.com/maps/dir/?api=1&destination=4.0511,-9.7679&travelmode=driving");
    EXPECT_EQ(deliveryMapCopyrightUrl(QUrl(u"http://127.0.0.1:5/osm/"_s)).toString(),
              u"http://127.0.0.1:5/osm/copyright");
    EXPECT_EQ(deliveryMapResolutionText(DeliveryMapResolutionKind::geocoded),
              u"Position estimée depuis l’adresse");
}
