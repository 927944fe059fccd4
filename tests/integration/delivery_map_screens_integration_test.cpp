// The map tab against the local backend and its stand-ins: orders sharing supplied coordinates under one
// marker, an address located by the stand-in geocoder, a tile drawn by the stand-in, and a rate-limit answer
// that stops every further search.
#include "application/delivery_controller.h"
#include "application/delivery_map_services.h"
#include "application/delivery_workspace.h"
#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "backend_fixture.h"
#include "integration_shop.h"
#include "presentation/map/delivery_map_canvas.h"
#include "presentation/map/delivery_map_panel.h"
#include "presentation/map/delivery_map_tiles.h"
#include "presentation/map/delivery_map_view.h"
#include "presentation/shell/navigator.h"
#include "presentation/workspace/delivery_page.h"
#include "presentation/workspace/delivery_workspace_body.h"
#include "presentation/workspace/delivery_workspace_tabs.h"
#include "task_runner.h"

#include <QImage>
#include <gtest/gtest.h>
#include <memory>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

class MapScreensIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override { shop = IntegrationShop::create(backend, u"Intégration carte"_s); }
    void TearDown() override {
        // The window goes first, and the short spin that follows lets queued work from the closing
        // widgets finish before the geocoder's mode is changed.
        window.reset();
        spinFor(50);
        backend.admin(u"/test/v1/geocoder"_s, QJsonObject{{u"mode"_s, u"normal"_s}});
    }

    // With empty coordinates the destination is an empty string, which nullif turns into a SQL
    // null, so the order has only its street address and the map must geocode it. With coordinates
    // such as "latitude": 4.0483, "longitude": 9.7043, those fields are spliced into the
    // destination object and the order carries its own point.
    void addOrder(const QString& number, const QString& street, const QString& coordinates = {}) {
        const QString address =
            uR"({"street_line": "%1", "district": "Akwa", "city": "Douala", "country_code": "CM"})"_s.arg(
                street);
        const QString destination =
            coordinates.isEmpty() ? QString()
                                  : uR"({"line1": "%1", "city": "Douala", "country_code": "CM", %2})"_s.arg(
                                        street, coordinates);
        // The order number is bound once as $2 and also prefixed with 'ORD-', so "CAR-1" yields
        // both "ORD-CAR-1" and "CAR-1".
        backend.sqlValue(u"select ardisto.create_delivery($1::uuid, 'ORD-' || $2, $2, 'XAF',"
                         " jsonb_build_array(trevando_seed.line('Article', 1, 1000)), 0,"
                         " ardisto.trevando_now() - interval '1 hour', '{\"name\": \"Client Essai\"}',"
                         " $3::jsonb, nullif($4, '')::jsonb)"_s,
                         {shop.store, number, address, destination});
    }

    // The owner's map tab, open, in a window.
    DeliveryMapPanel* openMap() {
        // A fresh in-memory secret store means this client starts with no saved session and must
        // sign in as the owner.
        BackendOptions options;
        options.secretStore = std::make_shared<MemorySecretStore>();
        client = std::make_unique<BackendClient>(&http, options);
        EXPECT_TRUE(succeeded(
            run(client->initialize(QUrl(backend.url()), QString::fromUtf8(backend.publishableKey())))));
        EXPECT_FALSE(valueOf(run(client->auth().signInWithPassword(shop.ownerEmail, shop.password)))
                         .accessToken.isEmpty());
        auto* workspace = new DeliveryWorkspace(client.get(), {}, shop.ownerId, {});
        const QUrl base(backend.url());
        // Every map host is the local backend's root URL except the second entry, which gets the
        // /tiles path.
        QUrl tiles = base;
        tiles.setPath(u"/tiles"_s);
        services = std::make_shared<DeliveryMapServices>(DeliveryMapHosts{base, tiles, base, base});
        workspace->setMapServices(services);
        page = new DeliveryPage(workspace);
        window = std::make_unique<Navigator>(page);
        window->resize(1280, 900);
        window->show();
        const DeliveryControllerState& state = page->controller()->state();
        // The map tab is opened only after the first refresh has finished and the controller is
        // idle, so the panel starts from loaded rows. The wait is bounded at 30 seconds.
        EXPECT_TRUE(spinUntil([&] { return state.refreshedAt && !state.busy; }, 30000));
        EXPECT_TRUE(page->body()->tabs()->open(DeliveryRoute::map));
        spinFor(50);
        return page->body()->mapPanel();
    }

    // It dereferences refreshedAt, so it may only be called after openMap has seen a first
    // refresh. It waits for a different timestamp, which proves that a new refresh has completed,
    // not that the old one is still showing.
    void refresh() {
        const DeliveryControllerState& state = page->controller()->state();
        const QDateTime before = *state.refreshedAt;
        page->controller()->invalidate();
        EXPECT_TRUE(spinUntil([&] { return state.refreshedAt != before && !state.busy; }, 30000));
    }

    BackendFixture& backend = BackendFixture::instance();
    HttpClient http;
    std::unique_ptr<BackendClient> client;
    std::shared_ptr<DeliveryMapServices> services;
    DeliveryPage* page = nullptr;
    std::unique_ptr<Navigator> window;
    IntegrationShop shop;
};

// It returns missing when no destination has this title, so a spinUntil on a given kind keeps
// waiting while the order is not on the map yet.
DeliveryMapResolutionKind kindOf(DeliveryMapPanel* panel, const QString& number) {
    for (const DeliveryMapDestination& destination : panel->destinations()) {
        if (deliveryMapTitle(destination) == number)
            return panel->resolutions().value(deliveryMapId(destination)).kind;
    }
    return DeliveryMapResolutionKind::missing;
}

} // namespace

TEST_F(MapScreensIntegrationTest, SharedPointsAndASearchedAddressAppearAsMarkers) {
    for (const QString& number : {u"CAR-1"_s, u"CAR-2"_s, u"CAR-3"_s})
        addOrder(number, u"Rue Njo-Njo"_s, u"\"latitude\": 4.0483, \"longitude\": 9.7043"_s);
    addOrder(u"CAR-4"_s, u"Rue Joss"_s);

    DeliveryMapPanel* panel = openMap();
    ASSERT_NE(panel, nullptr);
    // Waiting for all four resolutions, with the locator idle, keeps the request count below from
    // being read while a search is still running.
    ASSERT_TRUE(spinUntil([&] { return panel->resolutions().size() == 4 && !panel->isLocating(); }, 30000));
    EXPECT_EQ(kindOf(panel, u"CAR-1"_s), DeliveryMapResolutionKind::supplied);
    EXPECT_EQ(kindOf(panel, u"CAR-4"_s), DeliveryMapResolutionKind::geocoded);
    // Only CAR-4 lacks coordinates, so it is the only order that goes to the geocoder. The three
    // orders with supplied points cost no request.
    EXPECT_EQ(panel->locator()->requestCount(), 1);

    // Markers follow the order of the rows (newest first here).
    auto markers = panel->canvas()->view()->markers();
    // The three orders at one point share a single marker, and CAR-4 has its own, which gives two
    // in all.
    ASSERT_EQ(markers.size(), 2);
    // Sorting by count lets the checks below pick markers by size rather than by row order.
    std::sort(markers.begin(), markers.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
    EXPECT_EQ(markers[0].count, 3);
    EXPECT_EQ(markers[0].toolTip, u"3 livraisons à cette position");
    EXPECT_EQ(markers[1].count, 1);
    EXPECT_EQ(markers[1].toolTip, u"CAR-4");
    // 4.0435 is not the supplied 4.0483, so this point came from the geocoder's answer and not
    // from the shared coordinates.
    EXPECT_NEAR(markers[1].point.latitude, 4.0435, 1e-9); // the demo gazetteer's Rue Joss

    // The stand-in's tiles: plainly synthetic 256-pixel images, fetched with the map's own User-Agent.
    const QByteArray png = valueOf(run(services->tile({2, 1, 1}), 20000));
    const QImage tile = QImage::fromData(png);
    EXPECT_EQ(tile.size(), QSize(256, 256));
    // A non-zero size means the panel's own tile store has received tile data while the map was
    // drawn.
    EXPECT_TRUE(spinUntil([&] { return panel->tiles()->residentBytes() > 0; }, 20000));
}

TEST_F(MapScreensIntegrationTest, ARateLimitAnswerStopsFurtherSearches) {
    addOrder(u"LIM-1"_s, u"Rue Joss"_s);
    DeliveryMapPanel* panel = openMap();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(
        spinUntil([&] { return kindOf(panel, u"LIM-1"_s) == DeliveryMapResolutionKind::geocoded; }, 30000));
    // The first search for LIM-1 is the baseline request that the later counts build on.
    ASSERT_EQ(panel->locator()->requestCount(), 1);

    ASSERT_EQ(backend.admin(u"/test/v1/geocoder"_s, QJsonObject{{u"mode"_s, u"status_429"_s}}).status, 200);
    addOrder(u"LIM-2"_s, u"Rue Pau"_s);
    refresh();
    ASSERT_TRUE(spinUntil([&] { return kindOf(panel, u"LIM-2"_s) == DeliveryMapResolutionKind::unavailable; },
                          30000));
    // The 429 answer still counts as a request. It marks LIM-2 unavailable, and the count goes
    // from 1 to 2.
    EXPECT_EQ(panel->locator()->requestCount(), 2);

    // The service answers again, but this map asks nothing more for a day.
    backend.admin(u"/test/v1/geocoder"_s, QJsonObject{{u"mode"_s, u"normal"_s}});
    addOrder(u"LIM-3"_s, u"Rue Gallieni"_s);
    refresh();
    ASSERT_TRUE(spinUntil([&] { return kindOf(panel, u"LIM-3"_s) == DeliveryMapResolutionKind::unavailable; },
                          30000));
    EXPECT_EQ(kindOf(panel, u"LIM-1"_s), DeliveryMapResolutionKind::geocoded);
    // The count stays at 2, so LIM-3 was marked unavailable without any request. LIM-1 keeps the
    // point it was already given.
    EXPECT_EQ(panel->locator()->requestCount(), 2);
}
