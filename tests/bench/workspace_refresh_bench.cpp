// One full refresh of the delivery workspace against the local backend, for a shop of 5 000 orders
// (100 feed pages of 50), seen by its owner, side by side with the official JavaScript client reading the
// same pages in Node.
// - BM_WorkspaceRefresh: DeliveryController::refresh() (scopes, shop directory, courier directory, every feed
//   page, financial summary). Time: wall time per refresh. Counters: client_cpu_ms, the CPU time of the
//   calling (UI) thread per refresh (decoding and the controller's own work; Qt's HTTP thread is not in
//   it), process_cpu_ms (every thread of this process), orders, and peak_rss_MB, the process's peak
//   resident size with the refreshed workspace held. Targets: client CPU under 150 ms, wall time no worse
//   than the JavaScript client's pages, under 150 MB resident.
// - BM_FeedPages/trevando: the same 100 pages through DeliveryRepository alone, for a like-for-like
//   comparison with the next one.
// - BM_FeedPages/supabase_js: workspace_refresh_bench.mjs run with node: wall time of each read of the 100
//   pages, measured inside Node (process start and sign-in excluded); process_cpu_ms, the Node process's
//   CPU time per read (all its threads); peak_rss_MB of the Node process. (Its "CPU" column is this
//   program's waiting thread: meaningless.)
//
// - BM_OrdersTab*: the orders tab (the workspace body, offscreen, 1280 × 720) on the same workspace:
//   FirstPaint, the snapshot in hand → the tab made, laid out and painted (UI-thread CPU); Refresh, a whole
//   refresh with the tab shown: row widgets made or dropped, UI-thread CPU of the tab's updates and repaint,
//   the longest stretch the event loop was kept busy (longest_stall_ms), wall time; SearchKeystroke, a
//   character typed in the search → feed repainted; Scroll/compact and Scroll/cards, a page down → painted,
//   p95 of the frames; live_widgets, and rss_added_MB, the resident memory the tab added.
// It starts a fresh local backend of its own in <build>/workspace-bench-backend and deletes it afterwards;
// --env=<dir>/backend.env uses a running local backend with the demo seed instead (orders are added to
// its shop "Ekwa Akwa" up to 5 000). Nothing here asserts a time.
#include "application/delivery_controller.h"
#include "application/delivery_periodic_timer.h"
#include "application/delivery_workspace.h"
#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "bench_backend.h"
#include "bench_measures.h"
#include "data/delivery_repository.h"
#include "data/memory_preference_store.h"
#include "data/shared_delivery_scope_memory.h"
#include "data/shared_pending_mutation_store.h"
#include "domain/records/record.h"
#include "manual_timer.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/orders/delivery_order_feed.h"
#include "presentation/theme/delivery_appearance.h"
#include "presentation/workspace/delivery_orders_page.h"
#include "presentation/workspace/delivery_workspace_body.h"
#include "presentation/workspace/delivery_workspace_tabs.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <exception>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kOrders = 5000;
constexpr int kSamples = 10;
const QString kShopName = u"Ekwa Akwa"_s;
const QString kOwner = u"clarisse.owner@example.test"_s;

using bench_backend::await;
using bench_backend::fail;
using bench_backend::readEnv;

// The periodic check stays off: every refresh measured is one the benchmark asked for.
// The superuser's connection to the backend's database, to fill the shop.
class Database {
public:
    explicit Database(const QByteArray& conninfo)
        : m_conn(PQconnectdb(conninfo.constData())) {
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail(u"cannot connect to the database: %1"_s.arg(QString::fromUtf8(PQerrorMessage(m_conn))));
    }
    ~Database() { PQfinish(m_conn); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString value(const QByteArray& sql, const QList<QByteArray>& params = {}) {
        std::vector<const char*> values;
        for (const QByteArray& param : params)
            values.push_back(param.constData());
        PGresult* result = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(),
                                        nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        QString text;
        if (status == PGRES_TUPLES_OK && PQntuples(result) > 0)
            text = QString::fromUtf8(PQgetvalue(result, 0, 0));
        const QString message = QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            fail(u"SQL failed: %1"_s.arg(message));
        return text;
    }

private:
    PGconn* m_conn;
};

// The backend, the owner's signed-in client and controller, shared by every benchmark of the run.
class Workspace {
public:
    // The one of this run (made by main, which owns it, so that it goes before the application object).
    static Workspace& instance() { return *s_instance; }
    Workspace() { s_instance = this; }
    ~Workspace() {
        close();
        s_instance = nullptr;
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    void open(const QString& envFile) {
        startBackend(envFile);
        const QString url = m_env.value(u"TREVANDO_BACKEND_URL"_s);
        const QString key = m_env.value(u"TREVANDO_PUBLISHABLE_KEY"_s);
        BackendOptions options;
        options.secretStore = std::make_shared<MemorySecretStore>();
        options.autoRefresh = false;
        m_client = std::make_unique<BackendClient>(&m_http, options);
        await(m_client->initialize(QUrl(url), key));
        await(m_client->auth().signInWithPassword(kOwner, m_env.value(u"TREVANDO_DEMO_PASSWORD"_s)));
        m_repository = std::make_shared<DeliveryRepository>(*m_client);

        for (const Record& scope : await(m_repository->contexts())) {
            if (textOf(scope, u"store_name") == kShopName)
                m_scope = scope;
        }
        if (m_scope.isEmpty())
            fail(u"the owner has no scope in shop %1"_s.arg(kShopName));
        fillShop();

        auto preferences = std::make_shared<MemoryPreferenceStore>();
        // The preferences live in memory only; no realtime signals (nothing changes during the run).
        m_workspace = std::make_unique<DeliveryWorkspace>(nullptr, preferences, u"bench"_s,
                                                          DeliveryWorkspace::Link{}, m_repository);
        m_controller = m_workspace->controller();
        m_controller->setRefreshTimer(std::make_unique<ManualTimer>());
        await(m_controller->start());
        await(m_controller->select(m_scope));
        const DeliveryControllerState& state = m_controller->state();
        if (!state.accessVerified || state.deliveries.size() != kOrders)
            fail(u"the first refresh read %1 orders (access verified: %2)"_s.arg(state.deliveries.size())
                     .arg(state.accessVerified ? u"yes"_s : u"no"_s));
        std::printf("shop \"%s\": %d orders, owner %s\n", qPrintable(kShopName), kOrders, qPrintable(kOwner));
        std::fflush(stdout);
    }

    void close() {
        m_controller = nullptr;
        m_workspace.reset();
        m_repository.reset();
        m_client.reset();
        if (m_started) {
            m_started = false;
            QProcess::execute(QStringLiteral(TREVANDO_LOCAL_BACKEND), {u"destroy"_s, u"--dir"_s, m_dir});
        }
    }

    DeliveryController& controller() { return *m_controller; }
    DeliveryWorkspace& workspace() { return *m_workspace; }
    DeliveryRepository& repository() { return *m_repository; }
    const Record& scope() const { return m_scope; }
    QString envFile() const { return m_envFile; }

private:
    void startBackend(const QString& envFile) {
        if (!envFile.isEmpty()) {
            // Absolute: Node runs in another folder.
            m_envFile = QFileInfo(envFile).absoluteFilePath();
        } else {
            m_dir = QStringLiteral(TREVANDO_WORKSPACE_BENCH_BACKEND_DIR);
            std::printf("starting a fresh local backend in %s ...\n", qPrintable(m_dir));
            std::fflush(stdout);
            const int code =
                QProcess::execute(QStringLiteral(TREVANDO_LOCAL_BACKEND),
                                  {u"start"_s, u"--fresh"_s, u"--dir"_s, m_dir, u"--port"_s, u"0"_s,
                                   u"--test-hooks"_s, u"--clock"_s, u"2024-05-15T12:00:00Z"_s,
                                   u"--ephemeral"_s, u"--gateway"_s, QStringLiteral(TREVANDO_GATEWAY)});
            if (code != 0)
                fail(u"the local backend did not start"_s);
            m_started = true;
            m_envFile = QDir(m_dir).filePath(u"backend.env"_s);
        }
        m_env = readEnv(m_envFile);
    }

    // Orders (with events: every second one claimed, every fourth with a cash declaration) up to kOrders.
    void fillShop() {
        const QByteArray conninfo =
            u"host=%1 port=%2 dbname=%3 user=%4"_s
                .arg(m_env.value(u"TREVANDO_PG_HOST"_s), m_env.value(u"TREVANDO_PG_PORT"_s),
                     m_env.value(u"TREVANDO_PG_DATABASE"_s), m_env.value(u"TREVANDO_PG_ADMIN_USER"_s))
                .toUtf8();
        Database admin(conninfo);
        const QByteArray store = textOf(m_scope, u"store_id").toUtf8();
        const int existing =
            admin.value("select count(*) from ardisto.deliveries where store_id = $1::uuid", {store}).toInt();
        if (existing > kOrders)
            fail(u"shop %1 already has %2 orders, more than %3"_s.arg(kShopName).arg(existing).arg(kOrders));
        if (existing < kOrders) {
            admin.value("select trevando_test.bulk_orders($1::uuid, $2::integer, true)",
                        {store, QByteArray::number(kOrders - existing)});
        }
        admin.value("vacuum analyze");
    }

    static inline Workspace* s_instance = nullptr;
    QHash<QString, QString> m_env;
    QString m_envFile;
    QString m_dir;
    bool m_started = false;
    HttpClient m_http;
    std::unique_ptr<BackendClient> m_client;
    std::shared_ptr<DeliveryRepository> m_repository;
    Record m_scope;
    std::unique_ptr<DeliveryWorkspace> m_workspace;
    DeliveryController* m_controller = nullptr;
};

void BM_WorkspaceRefresh(benchmark::State& state) {
    DeliveryController& controller = Workspace::instance().controller();
    double clientCpu = 0;
    double processCpu = 0;
    for (auto _ : state) {
        const double thread0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const double process0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const auto wall0 = std::chrono::steady_clock::now();
        await(controller.refresh());
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall0;
        clientCpu += cpuMs(CLOCK_THREAD_CPUTIME_ID) - thread0;
        processCpu += cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process0;
        state.SetIterationTime(wall.count());
        if (!controller.state().accessVerified) {
            state.SkipWithError("the refresh failed");
            break;
        }
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["client_cpu_ms"] = clientCpu / n;
    state.counters["process_cpu_ms"] = processCpu / n;
    state.counters["orders"] = double(controller.state().deliveries.size());
    state.counters["peak_rss_MB"] = processMemoryMb("VmHWM");
}
BENCHMARK(BM_WorkspaceRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSamples);

// The longest stretch the UI thread's event loop was kept from waiting, while it is watched.
class StallWatch {
public:
    StallWatch() {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        m_awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            if (!m_busySince)
                m_busySince = std::chrono::steady_clock::now();
        });
        m_block = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { close(); });
        m_busySince = std::chrono::steady_clock::now();
    }
    ~StallWatch() {
        QObject::disconnect(m_awake);
        QObject::disconnect(m_block);
    }
    double longestMs() {
        close();
        return m_longest;
    }

private:
    void close() {
        if (!m_busySince)
            return;
        const std::chrono::duration<double, std::milli> busy =
            std::chrono::steady_clock::now() - *m_busySince;
        m_longest = std::max(m_longest, busy.count());
        m_busySince.reset();
    }
    QMetaObject::Connection m_awake;
    QMetaObject::Connection m_block;
    std::optional<std::chrono::steady_clock::time_point> m_busySince;
    double m_longest = 0;
};

// The orders tab of the benchmark's workspace, in an offscreen window.
struct OrdersTab {
    std::unique_ptr<DeliveryWorkspaceBody> body;
    DeliveryOrdersPage* page = nullptr;

    explicit OrdersTab(bool compact) {
        Workspace::instance().workspace().setCompactLayout(compact);
        body = std::make_unique<DeliveryWorkspaceBody>(&Workspace::instance().workspace());
        body->resize(1280, 720);
        body->show();
        body->tabs()->open(DeliveryRoute::orders);
        page = body->ordersPage();
        paint();
    }
    void paint() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        page->viewport()->repaint();
    }
};

int liveOrderWidgets(const OrdersTab& tab) {
    return int(tab.page->orderWidgets().size());
}

void BM_OrdersTabFirstPaint(benchmark::State& state) {
    double cpu = 0;
    int widgets = 0;
    int live = 0;
    for (auto _ : state) {
        const double thread0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const auto wall0 = std::chrono::steady_clock::now();
        OrdersTab tab(true);
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall0;
        cpu += cpuMs(CLOCK_THREAD_CPUTIME_ID) - thread0;
        state.SetIterationTime(wall.count());
        widgets = int(tab.body->findChildren<QWidget*>().size());
        live = liveOrderWidgets(tab);
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ui_cpu_ms"] = cpu / n;
    state.counters["live_widgets"] = widgets;
    state.counters["order_widgets"] = live;
}
BENCHMARK(BM_OrdersTabFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSamples);

void BM_OrdersTabRefresh(benchmark::State& state) {
    DeliveryController& controller = Workspace::instance().controller();
    // The tab's own share of each notification: slots run in the order they were connected.
    double tabCpu = 0;
    double since = 0;
    QObject before;
    QObject::connect(&controller, &DeliveryController::changed, &before,
                     [&] { since = cpuMs(CLOCK_THREAD_CPUTIME_ID); });
    OrdersTab tab(true);
    QObject after;
    QObject::connect(&controller, &DeliveryController::changed, &after, [&] {
        tab.page->viewport()->repaint();
        tabCpu += cpuMs(CLOCK_THREAD_CPUTIME_ID) - since;
    });
    tab.page->verticalScrollBar()->setValue(tab.page->verticalScrollBar()->maximum() / 3);
    tab.paint();
    const quint64 created0 = tab.page->createdOrderWidgets();
    const QList<QWidget*> widgets0 = tab.page->orderWidgets();
    double longest = 0;
    for (auto _ : state) {
        StallWatch watch;
        const auto wall0 = std::chrono::steady_clock::now();
        await(controller.refresh());
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall0;
        longest = std::max(longest, watch.longestMs());
        state.SetIterationTime(wall.count());
    }
    tab.paint();
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["tab_cpu_ms"] = tabCpu / n;
    state.counters["longest_stall_ms"] = longest;
    state.counters["widgets_made"] = double(tab.page->createdOrderWidgets() - created0);
    state.counters["same_widgets"] = tab.page->orderWidgets() == widgets0 ? 1 : 0;
}
BENCHMARK(BM_OrdersTabRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kSamples);

void BM_OrdersTabSearchKeystroke(benchmark::State& state) {
    OrdersTab tab(true);
    QLineEdit* edit = tab.page->searchField()->lineEdit();
    const QStringList texts{u"4"_s, u"42"_s, u"4"_s, QString()};
    int i = 0;
    for (auto _ : state) {
        const double thread0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        edit->setText(texts.at(i++ % texts.size()));
        tab.paint();
        state.SetIterationTime((cpuMs(CLOCK_THREAD_CPUTIME_ID) - thread0) / 1e3);
    }
}
BENCHMARK(BM_OrdersTabSearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_OrdersTabScroll(benchmark::State& state) {
    const bool compact = state.range(0) == 1;
    const double rss0 = processMemoryMb("VmRSS");
    OrdersTab tab(compact);
    QScrollBar* bar = tab.page->verticalScrollBar();
    std::vector<double> frames;
    int mostLive = 0;
    for (auto _ : state) {
        const auto wall0 = std::chrono::steady_clock::now();
        const int next = bar->value() + tab.page->viewport()->height();
        bar->setValue(next > bar->maximum() ? 0 : next);
        tab.paint();
        const std::chrono::duration<double, std::milli> frame = std::chrono::steady_clock::now() - wall0;
        frames.push_back(frame.count());
        state.SetIterationTime(frame.count() / 1e3);
        mostLive = std::max(mostLive, liveOrderWidgets(tab));
    }
    std::ranges::sort(frames);
    state.counters["p95_frame_ms"] =
        frames.empty() ? 0 : frames[std::size_t(double(frames.size() - 1) * 0.95)];
    state.counters["order_widgets_max"] = mostLive;
    state.counters["live_widgets"] = double(tab.body->findChildren<QWidget*>().size());
    state.counters["rss_added_MB"] = processMemoryMb("VmRSS") - rss0;
}
BENCHMARK(BM_OrdersTabScroll)
    ->ArgName("compact")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

QCoro::Task<int> readAllPages(DeliveryRepository& repository, Record scope) {
    int rows = 0;
    std::optional<QString> after;
    for (;;) {
        const Records page = co_await repository.feedPage(scope, after);
        rows += int(page.size());
        if (page.size() != DeliveryRepository::feedPageSize)
            break;
        after = textOf(page.last(), u"delivery_id");
    }
    co_return rows;
}

void BM_FeedPagesTrevando(benchmark::State& state) {
    Workspace& workspace = Workspace::instance();
    int rows = 0;
    for (auto _ : state) {
        const auto wall0 = std::chrono::steady_clock::now();
        rows = await(readAllPages(workspace.repository(), workspace.scope()));
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall0;
        state.SetIterationTime(wall.count());
    }
    state.counters["orders"] = rows;
}
BENCHMARK(BM_FeedPagesTrevando)
    ->Name("BM_FeedPages/trevando")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kSamples);

void BM_FeedPagesSupabaseJs(benchmark::State& state) {
    Workspace& workspace = Workspace::instance();
    if (QStringLiteral(TREVANDO_NODE).isEmpty()) {
        state.SkipWithError("node and npm were not found when the build was configured");
        for (auto _ : state) {
        }
        return;
    }
    QProcess node;
    node.setWorkingDirectory(QStringLiteral(TREVANDO_BENCH_JS_DIR));
    node.start(QStringLiteral(TREVANDO_NODE),
               {QDir(QStringLiteral(TREVANDO_BENCH_JS_DIR)).filePath(u"workspace_refresh_bench.mjs"_s),
                workspace.envFile(), kOwner, textOf(workspace.scope(), u"workspace_id"),
                textOf(workspace.scope(), u"store_id"), QString::number(state.max_iterations)});
    if (!node.waitForFinished(600'000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
        const QByteArray error = node.readAllStandardError().trimmed();
        state.SkipWithError(error.isEmpty() ? "node did not finish" : error.constData());
        for (auto _ : state) {
        }
        return;
    }
    const QJsonObject report = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    const QJsonArray ms = report.value(u"ms"_s).toArray();
    const QJsonArray cpuMs = report.value(u"cpu_ms"_s).toArray();
    qsizetype sample = 0;
    double cpu = 0;
    for (auto _ : state) {
        const qsizetype at = sample++ % std::max<qsizetype>(1, ms.size());
        state.SetIterationTime(ms.at(at).toDouble() / 1e3);
        cpu += cpuMs.at(at).toDouble();
    }
    state.counters["process_cpu_ms"] = cpu / double(std::max<qsizetype>(1, sample));
    state.counters["orders"] = report.value(u"rows"_s).toDouble();
    state.counters["peak_rss_MB"] = report.value(u"peak_rss"_s).toDouble() / (1024.0 * 1024.0);
}
BENCHMARK(BM_FeedPagesSupabaseJs)
    ->Name("BM_FeedPages/supabase_js")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kSamples);

} // namespace

int main(int argc, char** argv) {
    // The orders tab is drawn offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    DeliveryAppearance::instance();
    // Our own flag first: Google Benchmark refuses flags it does not know.
    QString envFile;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument.startsWith("--env="))
            envFile = QString::fromLocal8Bit(argument.mid(6));
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data()))
        return 1;
    int status = 0;
    Workspace workspace;
    try {
        workspace.open(envFile);
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "workspace_refresh_bench: %s\n", error.what());
        status = 2;
    }
    workspace.close();
    benchmark::Shutdown();
    return status;
}
