// The map tab on scripted outside services: what it locates and when, what it shows, and where its links go.

#include "application/delivery_map_services.h"
#include "fake_desktop.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/map/delivery_map_canvas.h"
#include "presentation/map/delivery_map_panel.h"
#include "presentation/map/delivery_map_tiles.h"
#include "presentation/map/delivery_map_view.h"
#include "scripted_http_client.h"
#include "task_runner.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Every client the services make answers from one script; while the gate is closed, requests wait.
struct Script {
    ScriptedHttpClient answers;
    QList<QUrl> sent;
    bool gateClosed = false;
    QTimer gate; // running while closed; its timeout opens it
    // A single-shot timer an hour long keeps waiting senders parked; no test runs that long, so in
    // practice only open() releases them.
    void close() {
        gateClosed = true;
        // Each URL passed to send, recorded before the gate wait, so a request still held at the
        // gate already counts; searches() filters these by host.
        gate.setSingleShot(true);
        gate.start(3600 * 1000);
    }
    // Restarting with a zero interval fires the timeout on the next turn of the event loop,
    // releasing every coroutine waiting on it; clearing the flag first lets later requests skip
    // the wait.
    void open() {
        gateClosed = false;
        gate.start(0);
    }
};

class ScriptClient : public HttpClient {
public:
    explicit ScriptClient(std::shared_ptr<Script> script)
        : m_script(std::move(script)) {}
    // The shared pointer is copied into a local so the script stays alive through the suspension
    // even if this client is destroyed while the request waits; the held request is then answered
    // by the scripted client.
    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        const std::shared_ptr<Script> script = m_script;
        script->sent.append(request.url);
        if (script->gateClosed) {
            auto opened = qCoro(&script->gate).waitForTimeout();
            co_await std::move(opened);
        }
        QCoro::Task<HttpResponse> answering = script->answers.send(std::move(request));
        co_return co_await std::move(answering);
    }

private:
    std::shared_ptr<Script> m_script;
};

// Builds the request URL expected for a query; the answers are keyed by whole URLs, so the items,
// their order and their values must match the sent URL exactly or the scripted answer is not
// found.
QUrl searchUrl(const QString& query) {
    QUrl url(u"https://geo.test/api/"_s);
    QUrlQuery parameters;
    parameters.addQueryItem(u"q"_s, query);
    parameters.addQueryItem(u"limit"_s, u"3"_s);
    parameters.addQueryItem(u"lang"_s, u"fr"_s);
    url.setQuery(parameters);
    return url;
}

// A delivery row in Douala, CM, whose id doubles as its invoice number; the street is left out
// when empty and the coordinates only when a point is given, read as (latitude, longitude). No
// courier is set.
Record order(const QString& id, const QString& street, std::optional<std::pair<double, double>> point = {},
             const QString& status = u"planned"_s) {
    Record destination{{u"city"_s, u"Douala"_s}, {u"country_code"_s, u"CM"_s}};
    if (!street.isEmpty())
        destination.insert(u"street_line"_s, street);
    if (point) {
        destination.insert(u"latitude"_s, point->first);
        destination.insert(u"longitude"_s, point->second);
    }
    return Record{{u"delivery_id"_s, id},
                  {u"invoice_number"_s, id},
                  {u"status"_s, status},
                  {u"courier_member_id"_s, QJsonValue::Null},
                  {u"courier_name"_s, QJsonValue::Null},
                  {u"destination"_s, destination}};
}

// Coordinates are in longitude, latitude order: this answer becomes the point {4.04, 9.69} the
// camera is expected to centre on.
const QByteArray kOnePoint =
    R"({"features":[{"geometry":{"coordinates":[9.69,4.04]},"properties":{"countrycode":"CM","city":"Douala"}}]})";

struct Fixture {
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::shared_ptr<DeliveryMapServices> services;
    QWidget window;
    DeliveryMapPanel* panel;

    // Every client the services make shares one script, and the clock only moves when the services
    // wait: wait adds the length at once, so any delay finishes without real time passing.
    Fixture() {
        DeliveryMapServices::Options options;
        options.clients = [script = script] { return std::make_unique<ScriptClient>(script); };
        auto clock = std::make_shared<qint64>(0);
        options.now = [clock] { return *clock; };
        options.wait = [clock](std::chrono::milliseconds length) -> QCoro::Task<> {
            *clock += length.count();
            co_return;
        };
        services = std::make_shared<DeliveryMapServices>(
            DeliveryMapHosts{QUrl(u"https://geo.test"_s), QUrl(u"https://tiles.test"_s),
                             QUrl(u"https://osm.test"_s), QUrl(u"https://maps.test"_s)},
            options);
        // The layout reparents the panel into the window, which then owns and deletes it.
        panel = new DeliveryMapPanel(services);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(panel);
        window.resize(900, 1000);
    }
    // Scripts a 200 answer for the exact search URL of that query, by default the single Douala
    // point.
    void answer(const QString& query, const QByteArray& body = kOnePoint) {
        script->answers.answers.insert(searchUrl(query), {.status = 200, .body = body});
    }
    qsizetype searches() const {
        return std::count_if(script->sent.cbegin(), script->sent.cend(),
                             [](const QUrl& url) { return url.host() == u"geo.test"; });
    }
};

// The three summary chips in the order all, located, unlocated; a chip missing under its name
// would be dereferenced as null.
QStringList chipTexts(DeliveryMapPanel* panel) {
    QStringList texts;
    for (const char* name : {"deliveryMapAllChip", "deliveryMapLocatedChip", "deliveryMapUnlocatedChip"})
        texts << panel->findChild<DeliveryChip*>(QString::fromLatin1(name))->text();
    return texts;
}

} // namespace

// Six rows: A06, A07 and A08 share one supplied point and merge into one marker of count 3, A03
// has its own, A02 is geocoded and A09's search finds nothing, giving 3 markers and counts 6, 5
// and 1.
TEST(DeliveryMapPanel, LocatesWhileShownGroupsSharedPointsAndListsTheRest) {
    Fixture f;
    f.answer(u"Rue Joss, Douala, CM"_s);
    f.answer(u"Rue Inconnue, Douala, CM"_s, R"({"features":[]})");
    const Records rows{order(u"A03"_s, u"Rue Kitchener"_s, std::pair{4.0511, 9.7679}),
                       order(u"A06"_s, u"Rue Njo-Njo"_s, std::pair{4.0483, 9.7043}),
                       order(u"A07"_s, u"Rue Njo-Njo"_s, std::pair{4.0483, 9.7043}, u"deposited"_s),
                       order(u"A08"_s, u"Rue Njo-Njo"_s, std::pair{4.0483, 9.7043}),
                       order(u"A02"_s, u"Rue Joss"_s),
                       order(u"A09"_s, u"Rue Inconnue"_s)};
    // Given before the window is shown, so the hidden panel must not start any search.
    f.panel->setInputs(rows, u"w1:s1"_s, {}, u"t1"_s);
    EXPECT_EQ(f.searches(), 0); // hidden: nothing is located

    f.window.show();
    ASSERT_TRUE(spinUntil([&] { return f.panel->resolutions().size() == 6 && !f.panel->isLocating(); }));
    EXPECT_EQ(f.searches(), 2); // Rue Joss and Rue Inconnue; supplied points need no search
    EXPECT_EQ(chipTexts(f.panel), (QStringList{u"6 destinations"_s, u"5 localisées"_s, u"1 à localiser"_s}));

    DeliveryMapCanvas* canvas = f.panel->canvas();
    const auto& markers = canvas->view()->markers();
    ASSERT_EQ(markers.size(), 3);
    // The shared point sorts between A03's marker and A02's.
    EXPECT_EQ(markers[1].count, 3);
    EXPECT_EQ(markers[1].toolTip, u"3 livraisons à cette position");
    EXPECT_EQ(markers[1].color, QColor::fromRgba(0xFF1667CE)); // the first order's colour
    EXPECT_EQ(markers[0].toolTip, u"A03");
    EXPECT_EQ(f.panel->unlocatedTitles(), QStringList{u"A09"_s});
    EXPECT_TRUE(f.panel->findChild<QLabel*>(u"deliveryMapUnlocatedSubtitle"_s)
                    ->text()
                    .endsWith(u"Adresse à compléter"));

    // Several points: the camera shows them all, zoom within the fit's limits.
    ASSERT_TRUE(spinUntil([&] { return canvas->view()->camera().zoom > 2; }));
    EXPECT_LE(canvas->view()->camera().zoom, 15);

    // " à localiser" filters the map and the list to the unlocated: no marker is left.
    f.panel->unlocatedChip()->click();
    EXPECT_EQ(f.panel->filterValues().state, u"unlocated");
    EXPECT_TRUE(canvas->view()->markers().isEmpty());
    EXPECT_EQ(f.panel->unlocatedTitles(), QStringList{u"A09"_s});
    EXPECT_EQ(chipTexts(f.panel).first(), u"6 destinations"); // the counts are not filtered

    // An edited address is located again; the others keep their answers.
    f.answer(u"Rue Pau, Douala, CM"_s);
    // Only A09 changes, so one new search brings the total from 2 to 3; the five others are not
    // asked again.
    Records edited = rows;
    edited[5] = order(u"A09"_s, u"Rue Pau"_s);
    f.panel->setInputs(edited, u"w1:s1"_s, {}, u"t1"_s);
    ASSERT_TRUE(spinUntil([&] { return f.searches() == 3 && !f.panel->isLocating(); }));
    EXPECT_EQ(f.panel->resolutions().value(u"A09"_s).kind, DeliveryMapResolutionKind::geocoded);
}

// While the gate holds the only search, the view is ready but stays at the default camera; once
// answered, it moves to the point at zoom 13.
TEST(DeliveryMapPanel, CameraStartsAtTheDefaultAndMovesToTheFirstLocatedPoint) {
    Fixture f;
    f.panel->setInputs({order(u"A02"_s, u"Rue Joss"_s)}, u"w1:s1"_s, {}, u"t1"_s);
    f.script->close();
    f.window.show();
    ASSERT_TRUE(spinUntil([&] { return f.searches() == 1 && f.panel->canvas()->view()->isReady(); }));
    // Gives the view time to make any camera move it would make on its own before the default is
    // checked.
    QTest::qWait(20);
    EXPECT_EQ(f.panel->canvas()->view()->camera(), (DeliveryMapCamera{{10, 10}, 2}));

    f.answer(u"Rue Joss, Douala, CM"_s);
    f.script->open();
    ASSERT_TRUE(spinUntil([&] { return f.panel->canvas()->view()->camera().zoom == 13; }));
    EXPECT_EQ(f.panel->canvas()->view()->camera().centre, (DeliveryMapPoint{4.04, 9.69}));
}

// The first of three searches is held at the gate, then the panel is hidden before it is released;
// on return all three are asked, so 1 dropped plus 3 makes 4.
TEST(DeliveryMapPanel, LeavingTheTabStopsAfterTheCurrentRequestAndComingBackResumes) {
    Fixture f;
    for (const QString& street : {u"Rue A"_s, u"Rue B"_s, u"Rue C"_s})
        f.answer(street + u", Douala, CM"_s);
    f.panel->setInputs({order(u"1"_s, u"Rue A"_s), order(u"2"_s, u"Rue B"_s), order(u"3"_s, u"Rue C"_s)},
                       u"w1:s1"_s, {}, u"t1"_s);
    f.script->close();
    f.window.show();
    ASSERT_TRUE(spinUntil([&] { return f.searches() == 1; }));

    f.panel->hide(); // another tab
    f.script->open();
    QTest::qWait(50);
    EXPECT_EQ(f.searches(), 1);
    EXPECT_TRUE(f.panel->resolutions().isEmpty());

    f.panel->show();
    ASSERT_TRUE(spinUntil([&] { return f.panel->resolutions().size() == 3; }));
    // The answer that came after leaving was not kept (nor cached): that address is asked again.
    EXPECT_EQ(f.searches(), 4);
}

// Minimising the window, not hiding the panel, must also end locating: after release no resolution
// is kept and nothing is searched until the window is restored.
TEST(DeliveryMapPanel, AMinimisedWindowStopsLocatingAndARestoredOneResumes) {
    Fixture f;
    for (const QString& street : {u"Rue A"_s, u"Rue B"_s})
        f.answer(street + u", Douala, CM"_s);
    f.panel->setInputs({order(u"1"_s, u"Rue A"_s), order(u"2"_s, u"Rue B"_s)}, u"w1:s1"_s, {}, u"t1"_s);
    f.script->close();
    f.window.show();
    ASSERT_TRUE(spinUntil([&] { return f.searches() == 1; }));

    f.window.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(spinUntil([&] { return !f.panel->isActive(); }));
    f.script->open();
    QTest::qWait(50);
    EXPECT_EQ(f.searches(), 1);
    EXPECT_TRUE(f.panel->resolutions().isEmpty());
    EXPECT_FALSE(f.panel->isLocating());

    f.window.setWindowState(Qt::WindowNoState);
    f.window.show();
    ASSERT_TRUE(spinUntil([&] { return f.panel->resolutions().size() == 2; }));
}

// The answer for Rue A arrives after the row was changed to Rue B; only Rue B's point {4.06, 9.75}
// may be stored, from a second search.
TEST(DeliveryMapPanel, AnAnswerForAnAddressEditedMeanwhileIsDropped) {
    Fixture f;
    f.answer(u"Rue A, Douala, CM"_s);
    f.answer(
        u"Rue B, Douala, CM"_s,
        R"({"features":[{"geometry":{"coordinates":[9.75,4.06]},"properties":{"countrycode":"CM","city":"Douala"}}]})");
    f.panel->setInputs({order(u"1"_s, u"Rue A"_s)}, u"w1:s1"_s, {}, u"t1"_s);
    f.script->close();
    f.window.show();
    ASSERT_TRUE(spinUntil([&] { return f.searches() == 1; }));

    f.panel->setInputs({order(u"1"_s, u"Rue B"_s)}, u"w1:s1"_s, {}, u"t1"_s);
    f.script->open();
    ASSERT_TRUE(spinUntil([&] { return f.panel->resolutions().size() == 1 && !f.panel->isLocating(); }));
    EXPECT_EQ(f.searches(), 2);
    EXPECT_EQ(f.panel->resolutions().value(u"1"_s).point, (DeliveryMapPoint{4.06, 9.75}));
}

// Only the shop key changes, from w1:s1 to w1:s2, with the same row and token.
TEST(DeliveryMapPanel, AnotherShopDiscardsTheAnswerInFlightAndStartsAfresh) {
    Fixture f;
    f.answer(u"Rue A, Douala, CM"_s);
    f.panel->setInputs({order(u"1"_s, u"Rue A"_s)}, u"w1:s1"_s, {}, u"t1"_s);
    f.script->close();
    f.window.show();
    ASSERT_TRUE(spinUntil([&] { return f.searches() == 1; }));
    const QPointer<DeliveryMapCanvas> first = f.panel->canvas();

    f.panel->setInputs({order(u"1"_s, u"Rue A"_s)}, u"w1:s2"_s, {}, u"t1"_s);
    f.script->open();
    ASSERT_TRUE(spinUntil([&] { return f.panel->resolutions().size() == 1; }));
    // The new shop's own locator asked again; the old answer was dropped with the old locator.
    EXPECT_EQ(f.searches(), 2);
    EXPECT_TRUE(first.isNull()); // the canvas is made again for the other shop
}

// The loader counts its calls and throws once fail is set; its waiting invoice carries
// coordinates, so it resolves without a search.
TEST(DeliveryMapPanel, WaitingInvoicesJoinTheMapAndAFailedReadIsShown) {
    Fixture f;
    int reads = 0;
    bool fail = false;
    const DeliveryMapPanel::Loader loader = [&]() -> QCoro::Task<Records> {
        ++reads;
        if (fail)
            throw std::runtime_error("offline");
        co_return Records{Record{{u"source_type"_s, u"invoice_waiting"_s},
                                 {u"delivery_id"_s, u"invoice:AKW-1"_s},
                                 {u"invoice_number"_s, u"AKW-1"_s},
                                 {u"destination"_s, Record{{u"latitude"_s, 4}, {u"longitude"_s, 9}}}}};
    };
    f.panel->setInputs({}, u"w1:s1"_s, loader, u"t1"_s);
    f.window.show();
    ASSERT_TRUE(spinUntil([&] { return f.panel->resolutions().size() == 1; }));
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(f.panel->destinations().first().row().value(u"delivery_id").toString(), u"invoice:AKW-1");

    fail = true;
    // A new token t2 makes the panel call the loader again; the failed read empties the
    // destinations and shows the failure label.
    f.panel->setInputs({}, u"w1:s1"_s, loader, u"t2"_s); // a refresh reads them again
    ASSERT_TRUE(spinUntil([&] { return f.panel->pendingFailed(); }));
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(f.panel->destinations().isEmpty());
    EXPECT_TRUE(f.panel->findChild<QLabel*>(u"deliveryMapPendingFailed"_s)->isVisible());
}

// The desktop double is made before the fixture, so it records every URL opened while the panel
// lives.
TEST(DeliveryMapPanel, DirectionsAndCopyrightOpenThroughTheDesktop) {
    FakeDesktop desktop;
    Fixture f;
    f.panel->setInputs({order(u"A03"_s, u"Rue Kitchener"_s, std::pair{4.0511, -9.7679}, u"deposited"_s)},
                       u"w1:s1"_s, {}, u"t1"_s);
    f.window.show();
    DeliveryMapView* view = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        view = f.panel->canvas()->view();
        return view->isReady() && view->camera().zoom == 13;
    }));
    // At zoom 13 the single point sits at the view's centre, so this click selects it and opens
    // its card.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    ASSERT_TRUE(f.panel->canvas()->card()->isVisible());
    EXPECT_EQ(f.panel->findChild<QLabel*>(u"deliveryMapCardTitle"_s)->text(), u"A03 · Déposé");
    EXPECT_EQ(f.panel->findChild<QLabel*>(u"deliveryMapCardSubtitle"_s)->text(),
              u"Rue Kitchener, Douala, CM\nNon affectée · Coordonnées transmises par Ardisto");
    f.panel->findChild<QPushButton*>(u"deliveryMapDirections"_s)->click();
    QTest::mouseClick(view, Qt::LeftButton, {}, view->attributionRect().center());
    ASSERT_EQ(desktop.openedUrls.size(), 2);
    EXPECT_EQ(desktop.openedUrls[0].toString(QUrl::FullyDecoded),
              u"https://maps.test/maps/dir/?api=1&destination=4.0511,-9.7679&travelmode=driving");
    EXPECT_EQ(desktop.openedUrls[1], QUrl(u"https://osm.test/copyright"_s));
}

// The cap of 2 × 256 × 256 × 4 = 524288 bytes holds two 256 × 256 images of 4 bytes a pixel, so
// the third tile requested pushes out the first.
TEST(DeliveryMapTiles, DarkTilesAreTransformedOnceAndKeptUnderTheCap) {
    QImage white(256, 256, QImage::Format_ARGB32);
    white.fill(0xFFFFFFFF);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    white.save(&buffer, "PNG");

    int fetched = 0;
    DeliveryMapTiles tiles([&](DeliveryMapTileKey) -> QCoro::Task<QByteArray> {
        ++fetched;
        co_return QByteArray(png); // a copy: GCC 12 moves from a captured reference named in co_return
    });
    tiles.setDark(true);
    tiles.setCapacityBytes(2 * 256 * 256 * 4);
    tiles.request({{2, 0, 0}, {2, 1, 0}, {2, 2, 0}});
    ASSERT_TRUE(spinUntil([&] { return fetched == 3 && tiles.inFlight() == 0; }));
    ASSERT_TRUE(tiles.find({2, 2, 0}));
    // The stored tile is the transformed image, not the white PNG that was fetched.
    EXPECT_EQ(tiles.find({2, 2, 0})->pixel(10, 10), 0xFF000A1Eu);
    EXPECT_LE(tiles.residentBytes(), tiles.capacityBytes());
    EXPECT_FALSE(tiles.find({2, 0, 0})); // the oldest went to make room
    tiles.setDark(false);
    EXPECT_FALSE(tiles.find({2, 2, 0})); // the light theme has tiles of its own
}
