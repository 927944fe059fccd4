// Upload of a handover proof to the local gateway, as the proof dialog sends it: the file streamed from disk
// to the storage, then attached to the order (HandoverVideoRepository::upload), by the demo courier of an
// order he holds. Sizes: 1 KiB, 10 MiB and 50 MiB.
// - BM_HandoverUpload/streamed: wall time per upload; rss_added_MB, the peak resident memory the upload added
//   over the resident size before it (the peak is reset before each size). Goal: under 16 MiB for 50 MiB.
// - BM_HandoverUpload/in_memory: the file read whole and sent as bytes (StorageClient::upload), for
// comparison.
// - BM_ClaimSeenByColleague: Jean's workspace is open (controller and realtime signals); Aïcha claims an
// order
//   of their shop from her own client. Wall time from her claim's call to Jean's controller holding the
//   claimed row (the realtime notice, then his read); claim_answer_ms, the claim's own round trip.
// - BM_InvitationMailed: Clarisse creates a supervisor invitation for a new address of Shop A and has it
//   e-mailed (the edge function); wall time from the creation's call to the mail in the local outbox;
//   create_ms, the creation's own round trip.
// It starts a fresh local backend of its own in <build>/operations-bench-backend and deletes it
// afterwards;
// --env=<dir>/backend.env uses a running local backend with the demo seed instead. Nothing here asserts a
// time.
#include "application/delivery_controller.h"
#include "application/delivery_people.h"
#include "application/delivery_workspace.h"
#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "bench_backend.h"
#include "bench_measures.h"
#include "data/delivery_repository.h"
#include "data/delivery_signals.h"
#include "data/execute_delivery_mutation.h"
#include "data/handover_video_repository.h"
#include "domain/orders/delivery_mutation.h"
#include "domain/records/random_identifier.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kCourier = u"youssef.courier@example.test"_s;
QString envArgument;

using bench_backend::await;
using bench_backend::fail;
using bench_backend::readEnv;

// The demo courier signed in on a backend, with an order he holds.
class Courier {
public:
    static Courier& instance() {
        static Courier courier;
        return courier;
    }
    ~Courier() { close(); }

    void close() {
        m_repository.reset();
        m_client.reset();
        if (m_started) {
            m_started = false;
            QProcess::execute(QStringLiteral(TREVANDO_LOCAL_BACKEND), {u"destroy"_s, u"--dir"_s, m_dir});
        }
    }

    HandoverVideoRepository& repository() { return *m_repository; }
    const StorageClient& storage() { return m_client->storage(); }
    QString workspaceId;
    QString deliveryId;
    QHash<QString, QString> env;

private:
    Courier() {
        QString envFile = envArgument;
        if (envFile.isEmpty()) {
            m_dir = QStringLiteral(TREVANDO_OPERATIONS_BENCH_BACKEND_DIR);
            std::printf("starting a fresh local backend in %s ...\n", qPrintable(m_dir));
            std::fflush(stdout);
            if (QProcess::execute(QStringLiteral(TREVANDO_LOCAL_BACKEND),
                                  {u"start"_s, u"--fresh"_s, u"--dir"_s, m_dir, u"--port"_s, u"0"_s,
                                   u"--ephemeral"_s, u"--gateway"_s, QStringLiteral(TREVANDO_GATEWAY)}) != 0)
                fail(u"the local backend did not start"_s);
            m_started = true;
            envFile = QDir(m_dir).filePath(u"backend.env"_s);
        }
        env = readEnv(envFile);
        BackendOptions options;
        options.secretStore = std::make_shared<MemorySecretStore>();
        m_client = std::make_unique<BackendClient>(&m_http, options);
        await(m_client->initialize(QUrl(env.value(u"TREVANDO_BACKEND_URL"_s)),
                                   env.value(u"TREVANDO_PUBLISHABLE_KEY"_s)));
        const AuthSession session =
            await(m_client->auth().signInWithPassword(kCourier, env.value(u"TREVANDO_DEMO_PASSWORD"_s)));
        findOrder();
        m_repository = std::make_unique<HandoverVideoRepository>(*m_client, session.user.id);
    }

    // An order of the courier's, or one he may take, taken.
    void findOrder() {
        auto orders = std::make_shared<DeliveryRepository>(*m_client);
        for (const Record& scope : await(orders->contexts(std::chrono::seconds(30)))) {
            const DeliveryReadSnapshot read =
                await(readDeliverySnapshot(orders, scope, std::nullopt, u"all"_s, [] { return true; }));
            for (const Record& row : read.deliveries) {
                if (isTrue(row, u"is_mine") || isTrue(row, u"can_claim")) {
                    if (!isTrue(row, u"is_mine"))
                        await(executeDeliveryMutation(
                            orders, newDeliveryMutation(scope, row, u"claim"_s, std::nullopt, std::nullopt)));
                    workspaceId = textOf(scope, u"workspace_id");
                    deliveryId = textOf(row, u"delivery_id");
                    return;
                }
            }
        }
        fail(u"the demo courier has no order to hold"_s);
    }

    QString m_dir;
    bool m_started = false;
    HttpClient m_http;
    std::unique_ptr<BackendClient> m_client;
    std::unique_ptr<HandoverVideoRepository> m_repository;
};

QString fileOf(const QTemporaryDir& dir, qint64 size) {
    const QString path = dir.filePath(u"proof-%1.mp4"_s.arg(size));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(u"cannot write %1"_s.arg(path));
    QByteArray chunk(1 << 20, '\0');
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = char(i * 131 % 251);
    for (qint64 left = size; left > 0; left -= chunk.size())
        file.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
    return path;
}

// Starts the process's peak resident size afresh from its current size.
void resetPeak() {
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void upload(benchmark::State& state, bool streamed) {
    try {
        Courier& courier = Courier::instance();
        const qint64 size = state.range(0);
        QTemporaryDir dir;
        const QString path = fileOf(dir, size);
        double added = 0;
        for (auto _ : state) {
            resetPeak();
            const double before = processMemoryMb("VmRSS");
            if (streamed) {
                await(courier.repository().upload(PickedHandoverVideo{path, size, u"video/mp4"_s},
                                                  courier.deliveryId, courier.workspaceId));
            } else {
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                const QString objectPath =
                    courier.workspaceId + u'/' + courier.deliveryId + u'/' + randomIdentifier() + u".mp4"_s;
                await(courier.storage().upload(HandoverVideoRepository::bucket, objectPath, file.readAll(),
                                               u"video/mp4"_s));
            }
            added = std::max(added, processMemoryMb("VmHWM") - before);
        }
        state.counters["rss_added_MB"] = added;
        state.counters["MiB_per_s"] = benchmark::Counter(
            double(size) / (1 << 20) * double(state.iterations()), benchmark::Counter::kIsRate);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

void BM_HandoverUpload_streamed(benchmark::State& state) {
    upload(state, true);
}
void BM_HandoverUpload_in_memory(benchmark::State& state) {
    upload(state, false);
}

// Few rounds: every upload stays in the backend's database.
BENCHMARK(BM_HandoverUpload_streamed)
    ->Arg(1024)
    ->Arg(10 << 20)
    ->Arg(50 << 20)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_HandoverUpload_in_memory)
    ->Arg(50 << 20)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A demo account signed in on the benchmark's backend.
std::unique_ptr<BackendClient> signedIn(HttpClient& http, const QString& email, QString* userId = nullptr) {
    const QHash<QString, QString>& env = Courier::instance().env;
    BackendOptions options;
    options.secretStore = std::make_shared<MemorySecretStore>();
    auto client = std::make_unique<BackendClient>(&http, options);
    await(client->initialize(QUrl(env.value(u"TREVANDO_BACKEND_URL"_s)),
                             env.value(u"TREVANDO_PUBLISHABLE_KEY"_s)));
    const AuthSession session =
        await(client->auth().signInWithPassword(email, env.value(u"TREVANDO_DEMO_PASSWORD"_s)));
    if (userId)
        *userId = session.user.id;
    return client;
}

// Runs the event loop until `done` holds; false when it did not within the limit.
bool spinUntil(const std::function<bool()>& done, int limitMs = 20'000) {
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void BM_ClaimSeenByColleague(benchmark::State& state) {
    try {
        HttpClient http;
        QString jeanId;
        const std::unique_ptr<BackendClient> jeanClient =
            signedIn(http, u"jean.courier@example.test"_s, &jeanId);
        DeliveryWorkspace jean(jeanClient.get(), {}, jeanId, {});
        jean.start();
        const DeliveryControllerState& seen = jean.controller()->state();
        if (!spinUntil([&] {
                RealtimeChannel* channel = jean.realtimeSignals()->channel();
                return seen.refreshedAt && !seen.busy && seen.scope && channel && channel->isJoined();
            }))
            fail(u"Jean's workspace did not open"_s);

        const std::unique_ptr<BackendClient> aichaClient = signedIn(http, u"aicha.courier@example.test"_s);
        auto aicha = std::make_shared<DeliveryRepository>(*aichaClient);
        Record scope;
        for (const Record& candidate : await(aicha->contexts(std::chrono::seconds(30))))
            if (textOf(candidate, u"store_id") == textOf(*seen.scope, u"store_id"))
                scope = candidate;
        double answers = 0;
        // One free order of their shop, claimed by Aïcha at each round and released between rounds.
        const DeliveryReadSnapshot first =
            await(readDeliverySnapshot(aicha, scope, std::nullopt, u"all"_s, [] { return true; }));
        QString id;
        for (const Record& candidate : first.deliveries)
            if (id.isEmpty() && isTrue(candidate, u"can_claim") &&
                candidate.value(u"courier_member_id").isNull())
                id = textOf(candidate, u"delivery_id");
        if (id.isEmpty())
            fail(u"no free order in Aïcha's shop (%1 orders read)"_s.arg(first.deliveries.size()));
        const auto courierSeenByJean = [&]() -> std::optional<bool> {
            for (const Record& shown : seen.deliveries)
                if (textOf(shown, u"delivery_id") == id)
                    return !shown.value(u"courier_member_id").isNull();
            return std::nullopt;
        };
        const auto aichasRow = [&] {
            const DeliveryReadSnapshot read =
                await(readDeliverySnapshot(aicha, scope, std::nullopt, u"all"_s, [] { return true; }));
            for (const Record& row : read.deliveries)
                if (textOf(row, u"delivery_id") == id)
                    return row;
            fail(u"the order left Aïcha's shop"_s);
            return Record();
        };
        for (auto _ : state) {
            const Record row = aichasRow();
            const auto wall0 = std::chrono::steady_clock::now();
            await(executeDeliveryMutation(
                aicha, newDeliveryMutation(scope, row, u"claim"_s, std::nullopt, std::nullopt)));
            answers +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
            if (!spinUntil([&] { return courierSeenByJean() == true; }))
                fail(u"Jean's workspace never showed the claim"_s);
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count());
            await(executeDeliveryMutation(aicha, newDeliveryMutation(scope, aichasRow(), u"release"_s,
                                                                     std::nullopt, u"banc d’essai"_s)));
            if (!spinUntil([&] { return courierSeenByJean() == false && !seen.busy; }))
                fail(u"Jean's workspace never showed the release"_s);
        }
        state.counters["claim_answer_ms"] =
            answers / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_ClaimSeenByColleague)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_InvitationMailed(benchmark::State& state) {
    try {
        HttpClient http;
        QString ownerId;
        const std::unique_ptr<BackendClient> client =
            signedIn(http, u"clarisse.owner@example.test"_s, &ownerId);
        DeliveryWorkspace owner(client.get(), {}, ownerId, {});
        const DeliveryPeople people = owner.people();
        auto repository = std::make_shared<DeliveryRepository>(*client);
        Record scope;
        for (const Record& candidate : await(repository->contexts(std::chrono::seconds(30))))
            if (textOf(candidate, u"store_name") == u"Ekwa Akwa")
                scope = candidate;
        if (scope.isEmpty())
            fail(u"Clarisse has no Ekwa Akwa"_s);
        const QString workspaceId = textOf(scope, u"workspace_id");
        double created = 0;
        int round = 0;
        for (auto _ : state) {
            const QString email =
                u"bench.invite.%1.%2@example.test"_s.arg(QCoreApplication::applicationPid()).arg(++round);
            const auto wall0 = std::chrono::steady_clock::now();
            const Record invitation =
                await(people.requestInvitation(scope, email, DeliveryInvitationRole::supervisor, false));
            created +=
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
            const DeliveryInvitationEmailAnswer answer =
                await(people.sendInvitationEmail(workspaceId, textOf(invitation, u"invite_id")));
            if (answer.status != 200)
                fail(u"the e-mail was not sent (%1)"_s.arg(answer.status));
            // The mail is in the outbox once the mailbox lists it.
            HttpRequest mailbox;
            mailbox.url = QUrl(Courier::instance().env.value(u"TREVANDO_MAILBOX_URL"_s));
            mailbox.url.setQuery(QUrlQuery{{u"to"_s, email}});
            mailbox.header("X-Trevando-Admin-Secret",
                           Courier::instance().env.value(u"TREVANDO_ADMIN_SECRET"_s).toUtf8());
            bool mailed = false;
            while (!mailed) {
                const HttpResponse listed = await(http.send(mailbox));
                mailed = listed.body.contains("/join#invite=");
                if (!mailed && std::chrono::steady_clock::now() - wall0 > std::chrono::seconds(20))
                    fail(u"the invitation never reached the outbox (%1: %2)"_s.arg(listed.status)
                             .arg(QString::fromUtf8(listed.body.left(300))));
            }
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count());
        }
        state.counters["create_ms"] =
            created / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_InvitationMailed)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(u"--env="_s))
            envArgument = argument.mid(6);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Courier::instance().close();
    return 0;
}
