// The balance tab's converted summary with 500 couriers × 4 currencies (2 000 dashboard rows), offscreen in a
// 1280 px wide scrolled window: what an answer costs the UI thread from the parsed rows to the repainted
// window.
// - BM_ConvertedSummaryFirstLoad: the first answer (group cards made).
// - BM_ConvertedSummaryRefresh: a later refresh with the same rows (cards updated in place).
// - BM_CourierAvatars/cached:0|1: 200 couriers' pictures through the avatar loader on a scripted HTTP client,
//   the first open (every picture fetched and decoded) and the second (from the cache); bytes fetched and
//   fetches are reported as counters.
// - BM_BalanceReadsPerMinute/shown:1|0: a manager's workspace on a scripted backend through four refreshes
//   (one minute of the controller's 15-second cycle) with the balance tab shown, or another tab: the backend
//   calls counted per minute, the balance's own reads (rates and dashboard) apart.
// Times are the UI thread's CPU time. Nothing here asserts a time.
#include "application/delivery_avatar_loader.h"
#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "bench_measures.h"
#include "data/memory_preference_store.h"
#include "presentation/balance/delivery_converted_summary.h"
#include "presentation/workspace/delivery_workspace_body.h"
#include "presentation/workspace/delivery_workspace_tabs.h"
#include "scripted_delivery_repository.h"
#include "scripted_http_client.h"
#include "widget_bench_main.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QJsonArray>
#include <QScrollArea>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Each courier gets one row per currency, so the dashboard holds kCouriers × 4 = 2 000 rows and a
// complete first load yields exactly kCouriers group cards, which the first-load bench checks.
constexpr int kCouriers = 500;
constexpr int kAvatars = 200;

// processEvents alone leaves deleteLater requests pending here; delivering DeferredDelete
// explicitly frees them so one iteration's widgets do not linger into the next measure.
void drain() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Amounts are minor units written as strings and vary per courier, so no two couriers sell the
// same figure: courier 10 sells 120000 + 10 × 17 = 120170 and has 10 % 7 × 1000 = 3000 cancelled.
Record dashboard() {
    static const char16_t* currencies[] = {u"XAF", u"EUR", u"USD", u"NGN"};
    QJsonArray rows;
    for (int c = 0; c < kCouriers; ++c) {
        for (const char16_t* currency : currencies) {
            rows.append(QJsonObject{{u"courier_member_id"_s, u"m%1"_s.arg(c)},
                                    {u"courier_label"_s, u"Livreur %1"_s.arg(c)},
                                    {u"currency_code"_s, QString::fromUtf16(currency)},
                                    {u"sold_minor"_s, QString::number(120000 + c * 17)},
                                    {u"deposited_minor"_s, QString::number(80000 + c)},
                                    {u"cash_declared_minor"_s, QString::number(100000 + c)},
                                    {u"cash_to_deposit_minor"_s, QString::number(20000 + c)},
                                    {u"sale_confirmation_pending_minor"_s, QString::number(c * 3)},
                                    {u"cancelled_minor"_s, QString::number(c % 7 * 1000)}});
        }
    }
    return Record{{u"rows"_s, rows}};
}

// Only EUR and USD carry a rate against the XAF shop currency; the dashboard's XAF and NGN rows
// have no entry here.
Record rates() {
    return Record{
        {u"shop_currency"_s, u"XAF"_s},
        {u"rates"_s, QJsonArray{QJsonObject{{u"currency_code"_s, u"EUR"_s}, {u"rate_fcfa"_s, 655.957}},
                                QJsonObject{{u"currency_code"_s, u"USD"_s}, {u"rate_fcfa"_s, 603.5}}}}};
}

// Completes at once with its own copy of the record, so the rates and dashboard reads cost no wait
// and the measure holds only the summary's own work.
QCoro::Task<Record> answer(Record record) {
    co_return record;
}

// The summary goes into a layout on a content widget that the scroll area takes over, so the area
// deletes it; the dashboard and rates records are built once per Screen, before any measure.
struct Screen {
    QScrollArea area;
    DeliveryConvertedSummary* summary = new DeliveryConvertedSummary;
    int stamp = 0;
    Record rows = dashboard();
    Record rateRecord = rates();

    Screen() {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addWidget(summary);
        column->addStretch();
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(1280, 720);
        // Showing and draining in the constructor keeps the first layout and show out of the
        // measured load.
        area.show();
        drain();
    }
    double load() {
        DeliveryConvertedSummary::Source source;
        source.rates = [this] { return answer(rateRecord); };
        source.dashboard = [this] { return answer(rows); };
        source.storedCurrency = [] { return std::optional<QString>(u"EUR"_s); };
        const double start = threadCpuMs();
        // The counter in the key changes on every call, so no two loads pass the same key; the
        // measure spans this call, the drain after it and a synchronous repaint of the viewport.
        summary->setState(u"summary:w1:s1:all::%1"_s.arg(++stamp), u"w1:s1"_s, source, {});
        drain();
        area.viewport()->repaint();
        // Milliseconds of this thread's CPU time; both callers divide by 1e3 because
        // SetIterationTime takes seconds.
        return threadCpuMs() - start;
    }
};

void BM_ConvertedSummaryFirstLoad(benchmark::State& state) {
    for (auto _ : state) {
        // Building the Screen, with its 2 000 rows and first show, stays outside the timed part;
        // only load() is reported, through manual time.
        state.PauseTiming();
        auto screen = std::make_unique<Screen>();
        state.ResumeTiming();
        state.SetIterationTime(screen->load() / 1e3);
        state.PauseTiming();
        // One card per courier is expected; a short count skips the benchmark rather than report
        // the time of a partial load.
        if (screen->summary->groupCards().size() != kCouriers)
            state.SkipWithError("cards missing");
        screen.reset();
        // The teardown and the deferred deletions it queues run here, paused, so the next
        // iteration starts with no summary alive.
        drain();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConvertedSummaryFirstLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ConvertedSummaryRefresh(benchmark::State& state) {
    Screen screen;
    // This untimed first load makes the cards, so every timed load below updates them in place
    // with identical rows.
    screen.load();
    for (auto _ : state)
        state.SetIterationTime(screen.load() / 1e3);
    state.counters["cards"] = double(screen.summary->groupCards().size());
}
BENCHMARK(BM_ConvertedSummaryRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A 128 × 128 single-colour PNG whose hue steps by 7 degrees: picture 60 gets hue 420 % 360 = 60.
QByteArray picture(int i) {
    QImage image(128, 128, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 7 % 360, 160, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void BM_CourierAvatars(benchmark::State& state) {
    // Uncached: a new loader each iteration, so every picture is fetched and decoded inside the
    // measure. Cached: one loader kept across iterations and warmed by an untimed request round
    // before each timed one.
    const bool cached = state.range(0) != 0;
    ScriptedHttpClient http;
    QStringList urls;
    for (int i = 0; i < kAvatars; ++i) {
        const QString url = u"https://cdn.example.test/avatars/%1.png"_s.arg(i);
        http.answers.insert(QUrl(url), {.status = 200, .body = picture(i)});
        urls.append(url);
    }
    std::unique_ptr<DeliveryAvatarLoader> loader;
    qint64 bytes = 0;
    int fetches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!cached || !loader)
            loader = std::make_unique<DeliveryAvatarLoader>(&http, std::nullopt);
        if (cached) {
            for (const QString& url : urls)
                loader->request(url); // the first open, outside the measure
            drain();
        }
        // Bytes and fetches are differences over the timed round only, so the warming round is not
        // counted; the reported counters come from the last iteration.
        const qint64 bytesBefore = loader->bytesFetched();
        const int fetchesBefore = loader->fetches();
        state.ResumeTiming();
        const double start = threadCpuMs();
        for (const QString& url : urls)
            loader->request(url);
        drain();
        int ready = 0;
        for (const QString& url : urls)
            ready += loader->picture(url) && !loader->picture(url)->isNull();
        state.SetIterationTime((threadCpuMs() - start) / 1e3);
        if (ready != kAvatars)
            state.SkipWithError("pictures missing");
        bytes = loader->bytesFetched() - bytesBefore;
        fetches = loader->fetches() - fetchesBefore;
    }
    state.counters["bytes_fetched"] = double(bytes);
    state.counters["fetches"] = double(fetches);
}
BENCHMARK(BM_CourierAvatars)
    ->ArgName("cached")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Spins the event loop in slices of up to 5 ms until the controller is neither busy nor
// invalidated, or 10 seconds pass; five further slices let work posted by the last answer run.
// True only when the controller ended not busy.
bool waitIdle(const DeliveryController& controller) {
    QDeadlineTimer deadline(10000);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (!deadline.hasExpired() && (controller.state().busy || controller.state().invalidated));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !controller.state().busy;
}

void BM_BalanceReadsPerMinute(benchmark::State& state) {
    const bool shown = state.range(0) != 0;
    auto repository = std::make_shared<ScriptedDeliveryRepository>();
    // One scope with manage and financial rights, an empty feed and an empty dashboard keep each
    // refresh cheap while the balance still makes its reads.
    repository->scopes = {Record{{u"workspace_id"_s, u"w1"_s},
                                 {u"store_id"_s, u"s1"_s},
                                 {u"store_name"_s, u"Akwa"_s},
                                 {u"business_day"_s, u"2024-05-15"_s},
                                 {u"can_manage"_s, true},
                                 {u"can_view_financial"_s, true}}};
    repository->feeds.insert(u"s1"_s, {});
    repository->rates = rates();
    repository->dashboardAnswer = Record{{u"rows"_s, QJsonArray()}};
    DeliveryWorkspace workspace(nullptr, std::make_shared<MemoryPreferenceStore>(), u"u1"_s, {}, repository);
    DeliveryWorkspaceBody body(&workspace);
    body.resize(1280, 720);
    body.show();
    workspace.start();
    waitIdle(*workspace.controller());
    // Start and the tab switch each settle before the loop, so their calls fall outside the
    // counted minute.
    body.tabs()->open(shown ? DeliveryRoute::balance : DeliveryRoute::orders);
    waitIdle(*workspace.controller());
    double total = 0;
    double balance = 0;
    for (auto _ : state) {
        const qsizetype before = repository->calls.size();
        // Balance reads are told apart by the repository's call keys for this store's rates and
        // dashboard; the difference over the four refreshes is the per-minute figure.
        const int balanceBefore = repository->count(u"rates:s1"_s) + repository->count(u"dashboard:s1"_s);
        // Each refresh waits for idle before the next, so the four cycles never overlap.
        for (int refresh = 0; refresh < 4; ++refresh) {
            workspace.controller()->refresh();
            waitIdle(*workspace.controller());
        }
        total = double(repository->calls.size() - before);
        balance =
            double(repository->count(u"rates:s1"_s) + repository->count(u"dashboard:s1"_s) - balanceBefore);
    }
    state.counters["calls_per_minute"] = total;
    state.counters["balance_reads_per_minute"] = balance;
}
// One iteration suffices: the counters are call counts, not times.
BENCHMARK(BM_BalanceReadsPerMinute)
    ->ArgName("shown")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
