// The map tab's costs, offscreen, without network (tiles and searches answered in process unless
// TREVANDO_MAP_BENCH_URL names a local backend whose stand-ins then answer them).
// - BM_MapGrouping/2000 and /200: grouping 2 000 located orders at 2 000 distinct points or 200 shared ones.
// - BM_MapHitTest/…: the marker under a point of a 1280 × 720 view holding those markers.
// - BM_MapFrame/…: one pan or zoom step of the view and its repaint, tiles already in memory (p95_ms over
//   the frames).
// - BM_MapTileDecode/light and /dark: one 256-pixel PNG tile decoded (and darkened) as the cache holds it.
// - BM_MapTileCacheAtCap: 256 tiles pushed through a cache of its default cap: resident bytes, RSS growth.
// - BM_MapFirstMarker: from showing the tab to its first marker, every destination needing a search.
// - BM_MapGeocoderPacing: 100 distinct searches on a fake clock: the spacing the geocoder kept.
// Times are the UI thread's CPU time unless named otherwise. Nothing here asserts a time.
#include "application/delivery_map_services.h"
#include "backend/http_client.h"
#include "bench_measures.h"
#include "data/delivery_address_geocoder.h"
#include "presentation/map/delivery_map_canvas.h"
#include "presentation/map/delivery_map_panel.h"
#include "presentation/map/delivery_map_tiles.h"
#include "presentation/map/delivery_map_view.h"
#include "widget_bench_main.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

void drain() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A tile with as much detail as a street map's (noise over blocks), so that decoding is not flattered.
QByteArray detailedTile(quint32 seed) {
    QImage image(256, 256, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(242, 239, 233));
    for (int i = 0; i < 120; ++i) {
        painter.setPen(QPen(QColor::fromRgb(random.bounded(256), random.bounded(256), random.bounded(256)),
                            1 + random.bounded(4)));
        painter.drawLine(random.bounded(256), random.bounded(256), random.bounded(256), random.bounded(256));
    }
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QList<DeliveryMapDestination> destinations(int count) {
    QList<DeliveryMapDestination> list;
    for (int i = 0; i < count; ++i)
        list.append(DeliveryMapDestination(Record{{u"delivery_id"_s, u"d%1"_s.arg(i)},
                                                  {u"invoice_number"_s, u"FA-%1"_s.arg(i)},
                                                  {u"status"_s, i % 3 ? u"planned"_s : u"deposited"_s}}));
    return list;
}

// Points around Douala; `places` distinct ones.
QHash<QString, DeliveryMapResolution> resolutions(int count, int places) {
    QHash<QString, DeliveryMapResolution> map;
    for (int i = 0; i < count; ++i) {
        const int place = i % places;
        map.insert(u"d%1"_s.arg(i),
                   DeliveryMapResolution::located(DeliveryMapResolutionKind::supplied,
                                                  {4.0 + (place % 50) * 0.002, 9.65 + (place / 50) * 0.003}));
    }
    return map;
}

void BM_MapGrouping(benchmark::State& state) {
    const auto list = destinations(2000);
    const auto located = resolutions(2000, int(state.range(0)));
    qsizetype groups = 0;
    for (auto _ : state) {
        groups = deliveryMapGroups(list, located).size();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["groups"] = double(groups);
}
BENCHMARK(BM_MapGrouping)->Arg(2000)->Arg(200)->Unit(benchmark::kMicrosecond);

struct ViewFixture {
    QByteArray png = detailedTile(1);
    DeliveryMapTiles tiles{
        [this](DeliveryMapTileKey) -> QCoro::Task<QByteArray> { co_return QByteArray(png); }};
    DeliveryMapView view{&tiles};

    explicit ViewFixture(int places) {
        view.resize(1280, 720);
        view.show();
        drain();
        QList<DeliveryMapView::Marker> markers;
        const auto list = destinations(2000);
        const auto located = resolutions(2000, places);
        for (const DeliveryMapGroup& group : deliveryMapGroups(list, located))
            markers.append({group.point, QColor::fromRgba(0xFF1667CE), int(group.members.size()), QString()});
        view.setMarkers(markers);
        view.fit(deliveryMapLocatedPoints(list, located));
        for (int i = 0; i < 5; ++i) { // every tile of the view in memory
            view.repaint();
            drain();
        }
    }
};

void BM_MapHitTest(benchmark::State& state) {
    ViewFixture f(int(state.range(0)));
    QRandomGenerator random(7);
    for (auto _ : state) {
        const QPointF at(random.bounded(1280), random.bounded(720));
        benchmark::DoNotOptimize(f.view.markerAt(at));
    }
}
BENCHMARK(BM_MapHitTest)->Arg(2000)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_MapFrame(benchmark::State& state) {
    ViewFixture f(int(state.range(0)));
    std::vector<double> frames;
    int step = 0;
    for (auto _ : state) {
        const double start = threadCpuMs();
        // Pan right and back, zoom in and out by a quarter step: every frame moves the camera.
        DeliveryMapCamera camera = f.view.camera();
        switch (step++ % 4) {
        case 0:
            camera.centre.longitude += 0.002;
            break;
        case 1:
            camera.zoom += 0.25;
            break;
        case 2:
            camera.centre.longitude -= 0.002;
            break;
        default:
            camera.zoom -= 0.25;
        }
        f.view.moveTo(camera.centre, camera.zoom);
        f.view.repaint();
        frames.push_back(threadCpuMs() - start);
        drain();
    }
    std::sort(frames.begin(), frames.end());
    state.counters["p95_ms"] = frames.empty() ? 0 : frames[std::size_t(double(frames.size() - 1) * 0.95)];
    state.counters["markers"] = double(f.view.markers().size());
}
BENCHMARK(BM_MapFrame)->Arg(2000)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_MapTileDecode(benchmark::State& state) {
    const QByteArray png = detailedTile(3);
    const bool dark = state.range(0) != 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(DeliveryMapTiles::decode(png, dark));
    state.counters["png_bytes"] = double(png.size());
    state.SetLabel(dark ? "dark" : "light");
}
BENCHMARK(BM_MapTileDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MapTileCacheAtCap(benchmark::State& state) {
    const QByteArray png = detailedTile(5);
    for (auto _ : state) {
        const double before = processMemoryMb("VmRSS");
        DeliveryMapTiles tiles(
            [&](DeliveryMapTileKey) -> QCoro::Task<QByteArray> { co_return QByteArray(png); });
        tiles.setDark(true);
        for (int i = 0; i < 256; ++i) {
            tiles.request({{10, i, 0}});
            drain();
        }
        state.counters["resident_mb"] = double(tiles.residentBytes()) / (1024 * 1024);
        state.counters["cap_mb"] = double(tiles.capacityBytes()) / (1024 * 1024);
        state.counters["rss_growth_mb"] = processMemoryMb("VmRSS") - before;
    }
}
BENCHMARK(BM_MapTileCacheAtCap)->Iterations(1)->Unit(benchmark::kMillisecond);

// Answers searches (a point in Douala) and tiles at once, in process.
class InstantClient : public HttpClient {
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        HttpResponse response;
        response.status = 200;
        if (request.url.path().endsWith(u".png")) {
            response.body = tile;
        } else {
            response.body =
                R"({"features":[{"geometry":{"coordinates":[9.69,4.04]},"properties":{"countrycode":"CM","city":"Douala"}}]})";
        }
        co_return response;
    }
    inline static QByteArray tile;
};

void BM_MapFirstMarker(benchmark::State& state) {
    InstantClient::tile = detailedTile(9);
    const QString base = qEnvironmentVariable("TREVANDO_MAP_BENCH_URL");
    for (auto _ : state) {
        DeliveryMapServices::Options options;
        if (base.isEmpty())
            options.clients = [] { return std::make_unique<InstantClient>(); };
        QUrl tiles(base.isEmpty() ? u"https://tiles.bench"_s : base);
        tiles.setPath(u"/tiles"_s);
        auto services = std::make_shared<DeliveryMapServices>(
            DeliveryMapHosts{QUrl(base.isEmpty() ? u"https://geo.bench"_s : base), tiles, QUrl(), QUrl()},
            options);
        QWidget window;
        auto* panel = new DeliveryMapPanel(services);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(panel);
        window.resize(1280, 900);
        Records rows;
        for (const QString& street : {u"Rue Joss"_s, u"Rue Pau"_s, u"Rue Gallieni"_s})
            rows.append(Record{{u"delivery_id"_s, street},
                               {u"destination"_s, Record{{u"street_line"_s, street},
                                                         {u"city"_s, u"Douala"_s},
                                                         {u"country_code"_s, u"CM"_s}}}});
        panel->setInputs(rows, u"w:s"_s, {}, u"t"_s);
        QElapsedTimer clock;
        clock.start();
        window.show();
        while (clock.elapsed() < 20000 && (!panel->canvas() || panel->canvas()->view()->markers().isEmpty()))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        panel->canvas()->view()->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.SetLabel(base.isEmpty() ? "in-process services" : "local backend stand-ins");
}
BENCHMARK(BM_MapFirstMarker)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Records the fake clock's time of every request it is sent; answers "no result".
class PacedClient : public HttpClient {
public:
    explicit PacedClient(const qint64& now)
        : m_now(now) {}
    QCoro::Task<HttpResponse> send(HttpRequest) override {
        sentAt.push_back(m_now);
        co_return HttpResponse{.status = 200, .headers = {}, .body = R"({"features":[]})"};
    }
    std::vector<qint64> sentAt;

private:
    const qint64& m_now;
};

void BM_MapGeocoderPacing(benchmark::State& state) {
    for (auto _ : state) {
        qint64 now = 0;
        auto* http = new PacedClient(now);
        DeliveryAddressGeocoder::Settings settings;
        settings.base = QUrl(u"https://geo.bench"_s);
        settings.now = [&] { return now; };
        settings.wait = [&](std::chrono::milliseconds length) -> QCoro::Task<> {
            now += length.count();
            co_return;
        };
        DeliveryAddressGeocoder geocoder(std::unique_ptr<HttpClient>(http), settings);
        int done = 0;
        for (int i = 0; i < 100; ++i) {
            const Record address{{u"street_line"_s, u"Rue %1"_s.arg(i)}};
            auto task = geocoder.resolve(DeliveryMapDestination(Record{{u"destination"_s, address}}), {});
            [](QCoro::Task<DeliveryMapResolution> t, int& counter) -> QCoro::Task<> {
                co_await std::move(t);
                ++counter;
            }(std::move(task), done);
        }
        while (done < 100)
            drain();
        qint64 smallestGap = std::numeric_limits<qint64>::max();
        for (std::size_t i = 1; i < http->sentAt.size(); ++i)
            smallestGap = std::min(smallestGap, http->sentAt[i] - http->sentAt[i - 1]);
        state.counters["requests"] = double(http->sentAt.size());
        state.counters["smallest_gap_ms"] = double(smallestGap);
        state.counters["simulated_s"] = double(now) / 1000;
    }
}
BENCHMARK(BM_MapGeocoderPacing)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
