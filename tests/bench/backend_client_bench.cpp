// The backend client's own cost.
// - BM_RpcFeedPage: one database function call answered by a local server (in another thread) with a
//   fixed page of 50 feed rows; "CPU" is the calling thread's time per call, parse included.
//   Target: under 1 ms median.
// - BM_RealtimeNotice: time from a server (in another thread) sending a change notice to the
//   channel's callback running. Target: under 50 ms.
#include "backend/backend_client.h"
#include "backend/realtime_client.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// There is one QCoreApplication for the process, created by whichever benchmark runs first. argc
// and argv are static because the application keeps referring to them for its whole lifetime.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "backend_client_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until the flag is set (or 10 s pass).
void spinUntil(const bool& done) {
    // WaitForMoreEvents blocks until some event arrives, and the flag is checked after each one.
    // The guard's timeout is itself an event: it wakes the wait and stops the loop. After 10 s
    // this returns with the flag still false, so callers check it.
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(10000);
    while (!done && guard.isActive()) {
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// A fixed JSON array of 50 rows, each with 4 lines and 3 events, so every call transfers and
// parses the same amount.
QByteArray feedPage() {
    QJsonArray rows;
    for (int i = 0; i < 50; ++i) {
        QJsonArray lines;
        for (int l = 0; l < 4; ++l) {
            lines.append(QJsonObject{{u"line_id"_s, u"l-%1-%2"_s.arg(i).arg(l)},
                                     {u"label"_s, u"Article numéro %1"_s.arg(l)},
                                     {u"quantity_milli"_s, 2000},
                                     {u"unit_price_minor"_s, u"125000"_s}});
        }
        QJsonArray events;
        for (int e = 0; e < 3; ++e) {
            events.append(QJsonObject{{u"event_id"_s, u"e-%1-%2"_s.arg(i).arg(e)},
                                      {u"kind"_s, u"claim"_s},
                                      {u"at"_s, u"2025-03-01T10:15:30.123Z"_s},
                                      {u"data"_s, QJsonObject{{u"reason"_s, u"Livraison partielle"_s}}}});
        }
        rows.append(QJsonObject{
            {u"delivery_id"_s, u"8d1c0f5e-2f55-4a39-9f6c-%1"_s.arg(i, 12, 10, QLatin1Char('0'))},
            {u"workspace_id"_s, u"w-1"_s},
            {u"store_id"_s, u"s-1"_s},
            {u"invoice_number"_s, u"FA-2025-%1"_s.arg(i)},
            {u"revision"_s, i},
            {u"status"_s, u"assigned"_s},
            {u"recipient"_s,
             QJsonObject{{u"name"_s, u"Client %1"_s.arg(i)}, {u"phone"_s, u"+33600000000"_s}}},
            {u"address"_s, QJsonObject{{u"line1"_s, u"12 rue des Fleurs"_s}, {u"city"_s, u"Lyon"_s}}},
            {u"financial"_s, QJsonObject{{u"currency"_s, u"EUR"_s}, {u"total_minor"_s, u"500000"_s}}},
            {u"lines"_s, lines},
            {u"events"_s, events},
        });
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// An HTTP/1.1 server with keep-alive in its own thread, answering every request with one body.
class PageServer : public QThread {
public:
    explicit PageServer(QByteArray body)
        : m_body(std::move(body)) {}
    // Stops the thread's event loop and waits for it, so the server and its sockets, which live in
    // `run`, are destroyed in that thread before this object goes.
    ~PageServer() override {
        quit();
        wait();
    }
    // Blocks until `run` has bound its port. `m_port` is written before the release, so it is
    // visible once `acquire` returns.
    quint16 startAndWait() {
        start();
        m_ready.acquire();
        return m_port;
    }

protected:
    void run() override {
        QTcpServer server;
        // Port 0 lets the system pick a free local port.
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        // The response is built once with an exact Content-Length, so the client can keep the
        // connection open for the next call.
        const QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"
                                    "Content-Length: " +
                                    QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, response] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // Each socket gets its own buffer, shared with its readyRead handler, so a request
                // split across reads is kept until it is complete.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, response] {
                    *buffer += socket->readAll();
                    // One read may hold several requests; each complete one (headers plus declared
                    // body) is answered once, and the loop stops at the first incomplete one.
                    for (;;) {
                        const qsizetype end = buffer->indexOf("\r\n\r\n");
                        if (end < 0) {
                            return;
                        }
                        // The header is looked up in lowercase. A match past the end of the
                        // headers belongs to a later request and counts as no body.
                        // "content-length:" is 15 characters, so "Content-Length: 42\r" yields
                        // "42".
                        const qsizetype at = buffer->toLower().indexOf("content-length:");
                        const qsizetype length =
                            at < 0 || at > end ? 0
                                               : buffer->mid(at + 15, buffer->indexOf('\r', at) - at - 15)
                                                     .trimmed()
                                                     .toLongLong();
                        if (buffer->size() < end + 4 + length) {
                            return;
                        }
                        // Drops the consumed request so the next one starts at the front of the
                        // buffer.
                        buffer->remove(0, end + 4 + length);
                        socket->write(response);
                    }
                });
            }
        });
        // Released only after `listen` and the connection handler are in place, so the port handed
        // back already accepts clients.
        m_ready.release();
        exec();
    }

private:
    QByteArray m_body;
    quint16 m_port = 0;
    QSemaphore m_ready;
};

// Records the row count, or -1 for any exception, and then sets the flag the benchmark waits on.
QCoro::Task<> callOnce(const BackendClient* client, bool* done, qsizetype* rows) {
    try {
        QJsonObject params;
        params.insert(u"w"_s, u"w-1"_s);
        params.insert(u"s"_s, u"s-1"_s);
        const QJsonValue value = co_await client->rpc(u"trevando_feed_v2"_s, params, u"ardisto"_s);
        *rows = value.toArray().size();
    } catch (...) {
        *rows = -1;
    }
    *done = true;
}

void BM_RpcFeedPage(benchmark::State& state) {
    application();
    PageServer server(feedPage());
    const quint16 port = server.startAndWait();
    HttpClient http;
    BackendClient client(&http);
    // Waits up to 10 s for initialisation before timing starts.
    bool initialised = false;
    QCoro::connect(
        client.initialize(QUrl(u"http://127.0.0.1:%1"_s.arg(port)), u"sb_publishable_bench_key_0123456789"_s),
        &client, [&initialised] { initialised = true; });
    spinUntil(initialised);

    for (auto _ : state) {
        bool done = false;
        qsizetype rows = 0;
        callOnce(&client, &done, &rows);
        spinUntil(done);
        // Anything other than the full page of 50 rows, including -1 from a failed call, stops the
        // run with an error instead of timing it.
        if (rows != 50) {
            state.SkipWithError("the call failed");
            break;
        }
    }
}
// Five repetitions with only their aggregates reported, which include the median the target refers
// to.
BENCHMARK(BM_RpcFeedPage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A Phoenix endpoint in its own thread: accepts joins and, on request, pushes one change notice,
// noting when it sent it.
class NoticeServer : public QThread {
public:
    ~NoticeServer() override {
        quit();
        wait();
    }
    quint16 startAndWait() {
        start();
        m_ready.acquire();
        return m_port;
    }
    void pushNotice() {
        // The send runs in the server thread through `m_context`, which lives there, so the
        // sockets are used only from the thread that owns them. `sentAt` is stored just before the
        // send.
        QMetaObject::invokeMethod(m_context, [this] {
            const QString text = uR"({"topic":"realtime:bench","event":"postgres_changes","ref":null,)"
                                 uR"("payload":{"ids":[1],"data":{"type":"INSERT","schema":"ardisto",)"
                                 uR"("table":"trevando_signals","record":{"id":1}}}})"_s;
            sentAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
            for (QWebSocket* socket : std::as_const(m_sockets)) {
                socket->sendTextMessage(text);
            }
        });
    }
    // steady_clock ticks, written by the server thread and read by the benchmark thread, hence
    // atomic.
    std::atomic<qint64> sentAt{0};

protected:
    void run() override {
        QWebSocketServer server(u"bench"_s, QWebSocketServer::NonSecureMode);
        server.listen(QHostAddress::LocalHost, 0);
        // A plain object living in this thread, serving only as the target for `pushNotice`'s
        // invokeMethod.
        QObject context;
        m_context = &context;
        m_port = server.serverPort();
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this, &server] {
            QWebSocket* socket = server.nextPendingConnection();
            // Parented to the server, the sockets die with it at the end of `run`, which is why
            // `m_sockets` is cleared once `exec` returns.
            socket->setParent(&server);
            m_sockets.append(socket);
            // Answers only phx_join, with an ok phx_reply on the same topic and ref. The reply
            // echoes every postgres_changes binding with id 1, the id the pushed notice lists in
            // "ids".
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [socket](const QString& text) {
                const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                if (frame.value("event"_L1).toString() != "phx_join"_L1) {
                    return;
                }
                QJsonArray bindings;
                for (const QJsonValue& binding :
                     frame["payload"_L1]["config"_L1]["postgres_changes"_L1].toArray()) {
                    QJsonObject echoed = binding.toObject();
                    echoed.insert(u"id"_s, 1);
                    bindings.append(echoed);
                }
                socket->sendTextMessage(QString::fromUtf8(
                    QJsonDocument(QJsonObject{{u"topic"_s, frame.value("topic"_L1)},
                                              {u"event"_s, u"phx_reply"_s},
                                              {u"payload"_s,
                                               QJsonObject{{u"status"_s, u"ok"_s},
                                                           {u"response"_s,
                                                            QJsonObject{{u"postgres_changes"_s, bindings}}}}},
                                              {u"ref"_s, frame.value("ref"_L1)}})
                        .toJson(QJsonDocument::Compact)));
            });
        });
        m_ready.release();
        exec();
        m_sockets.clear();
    }

private:
    quint16 m_port = 0;
    QObject* m_context = nullptr;
    QList<QWebSocket*> m_sockets;
    QSemaphore m_ready;
};

void BM_RealtimeNotice(benchmark::State& state) {
    application();
    NoticeServer server;
    const quint16 port = server.startAndWait();
    RealtimeSettings settings;
    settings.baseUrl = QUrl(u"http://127.0.0.1:%1"_s.arg(port));
    settings.apiKey = u"bench.key.jwt"_s;
    RealtimeClient client(settings);
    bool subscribed = false;
    bool received = false;
    qint64 receivedAt = 0;
    RealtimeChannel* channel = client.channel(u"bench"_s);
    channel->onPostgresChanges(
        PostgresChangesBinding{u"*"_s, u"ardisto"_s, u"trevando_signals"_s, u"store_id=eq.1"_s},
        [&](const PostgresChange&) {
            receivedAt = std::chrono::steady_clock::now().time_since_epoch().count();
            received = true;
        });
    channel->subscribe(
        [&](ChannelStatus status, const QString&) { subscribed = status == ChannelStatus::subscribed; });
    // `subscribed` stays false after 10 s, or when the status reported is not `subscribed`.
    spinUntil(subscribed);
    if (!subscribed) {
        state.SkipWithError("no subscription");
        return;
    }

    for (auto _ : state) {
        received = false;
        server.pushNotice();
        spinUntil(received);
        if (!received) {
            state.SkipWithError("no notice");
            break;
        }
        // The iteration time is receive tick minus send tick, converted to seconds with the
        // clock's period: 3,000,000 ticks at a period of 1/1,000,000,000 are 0.003 s.
        const double seconds = double(receivedAt - server.sentAt.load()) *
                               std::chrono::steady_clock::period::num /
                               std::chrono::steady_clock::period::den;
        state.SetIterationTime(seconds);
    }
    // Removes the channel while the client and the server are still alive.
    client.removeChannel(channel);
}
// Manual time, so only the measured notice latency counts, not the event-loop spinning around it.
BENCHMARK(BM_RealtimeNotice)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
