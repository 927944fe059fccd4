// front_door_bench: the gateway under hostile and heavy loopback load (not part of ctest; see README.md).
//
//  1. For --seconds (30): 500 idle connections (from 127.0.0.2 and 127.0.0.3, reopened when the gateway
//  closes
//     them) and 50 that trickle a head at one byte a second (127.0.0.4), while 20 normal clients (127.0.0.1)
//     each send a request, read the answer and pause 20 ms, on kept-alive connections: their p50/p99/max and
//     errors, and the gateway's peak resident memory.
//  2. Fan-out: 200 users (new couriers of one shop) each with one realtime socket holding 10 channels of that
//     shop; one signal row: the time until all 2 000 notices arrived, and meanwhile the latency of the
//     owner's feed call, repeated.
// Every loop is bounded in count and time; all traffic stays on 127.0.0.0/8.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWebSocket>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <libpq-fe.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Throws instead of exiting so that main can catch every failure as a std::exception, print it,
// destroy the backend and return 1.
[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// Flushes after each line so progress appears while a long phase is still running, even when
// stdout is a pipe or a file.
void print(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Parses KEY=VALUE lines. Lines with no '=' or a leading '=' are skipped, because equals is then
// -1 or 0. One pair of single quotes around the value is removed, and nothing is trimmed, so a
// trailing carriage return stays in the value. A repeated key keeps its last value, because insert
// overwrites. For example, A='x y' gives A -> x y.
QHash<QString, QString> readEnv(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    QHash<QString, QString> values;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const qsizetype equals = raw.indexOf('=');
        if (equals <= 0)
            continue;
        QByteArray value = raw.mid(equals + 1);
        // The size check keeps a value made of one lone quote, since that value both starts and
        // ends with a quote.
        if (value.size() >= 2 && value.startsWith('\'') && value.endsWith('\''))
            value = value.mid(1, value.size() - 2);
        values.insert(QString::fromUtf8(raw.left(equals)), QString::fromUtf8(value));
    }
    return values;
}

// One libpq connection, opened by the constructor and closed by the destructor. The constructor
// throws when the connection is not usable.
class Database {
public:
    explicit Database(const QByteArray& conninfo)
        : m_conn(PQconnectdb(conninfo.constData())) {
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail(QStringLiteral("database: %1").arg(QString::fromUtf8(PQerrorMessage(m_conn))));
    }
    ~Database() { PQfinish(m_conn); }
    // Runs one parameterised statement with text parameters and text results. It returns the first
    // column of the first row, or a null QString when there is no row. On an error status it frees
    // the result before throwing.
    QString value(const QByteArray& sql, const QList<QByteArray>& params = {}) {
        std::vector<const char*> values;
        for (const QByteArray& param : params)
            values.push_back(param.constData());
        PGresult* result = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(),
                                        nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const QString message = QString::fromUtf8(PQresultErrorMessage(result));
            PQclear(result);
            fail(QStringLiteral("SQL failed: %1").arg(message));
        }
        const QString first = PQntuples(result) > 0 ? QString::fromUtf8(PQgetvalue(result, 0, 0)) : QString();
        PQclear(result);
        return first;
    }

private:
    PGconn* m_conn;
};

// Binds the socket to a chosen loopback source address before connecting, so the gateway sees each
// group of connections from its own address. Port 0 in local lets the kernel pick the source port.
// On a non-blocking socket, connect returns EINPROGRESS and the descriptor is returned before the
// handshake has finished. The result is -1 when the socket cannot be made or the connect fails.
int connectFrom(const char* from, quint16 port, bool blocking) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One HTTP exchange on a blocking kept-alive socket: the status, or 0 on a broken connection or a timeout.
int exchange(int fd, const QByteArray& request) {
    // MSG_NOSIGNAL turns a write to a connection the gateway has closed into an error instead of
    // SIGPIPE. A short write also counts as a broken connection.
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
        return 0;
    QByteArray received;
    char buffer[16384];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Each wait lasts at most 5 s. A gateway that stops sending makes the exchange return 0
        // instead of blocking the client thread.
        if (::poll(&p, 1, 5000) <= 0)
            return 0;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return 0;
        received.append(buffer, n);
        // Nothing is parsed until the blank line that ends the head has arrived, which may take
        // several reads.
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0)
            continue;
        // Searches the lowercased text for the header. 15 is the length of "content-length:". With
        // no such header the body length is taken as 0. For example, a head ending at offset 100
        // with Content-Length 20 is complete once 124 bytes have been received.
        const qsizetype at = received.toLower().indexOf("content-length:");
        const qint64 length =
            at < 0 ? 0 : received.mid(at + 15, received.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        if (received.size() >= end + 4 + length)
            return received.mid(9, 3).toInt();
    }
}

// VmHWM in /proc/<pid>/status is the process's peak resident set size in kB. The function returns
// -1 when the process is gone or the line is absent.
qint64 peakMemoryKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Takes the nearest rank on a sorted copy: the index is floor(p * n), capped at n - 1. For 200
// values, p = 0.99 gives index 198 and p = 1.0 gives index 199, the maximum. An empty input gives
// 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Holds what start() learns about the backend: its settings, port, key and gateway pid. start()
// must run before frontDoor() and fanOut(), and stop() destroys the backend directory.
struct Bench {
    // The suffix gives this bench a backend directory of its own, apart from the one
    // local_backend_bench uses.
    QString dir = QStringLiteral(TREVANDO_BENCH_BACKEND_DIR) + QStringLiteral("-front-door");
    QHash<QString, QString> env;
    quint16 port = 0;
    QByteArray key;
    qint64 gatewayPid = 0;
    int seconds = 30;

    void start() {
        print(QStringLiteral("starting a fresh local backend in %1 ...").arg(dir));
        // With --port 0 the backend picks its own port, which is read back below from the URL in
        // backend.env. The clock is fixed, and the data is ephemeral.
        const int code = QProcess::execute(QStringLiteral(TREVANDO_LOCAL_BACKEND),
                                           {QStringLiteral("start"), QStringLiteral("--fresh"),
                                            QStringLiteral("--dir"), dir, QStringLiteral("--port"),
                                            QStringLiteral("0"), QStringLiteral("--ephemeral"),
                                            QStringLiteral("--clock"), QStringLiteral("2024-05-15T12:00:00Z"),
                                            QStringLiteral("--gateway"), QStringLiteral(TREVANDO_GATEWAY)});
        if (code != 0)
            fail(QStringLiteral("the local backend did not start"));
        env = readEnv(QDir(dir).filePath(QStringLiteral("backend.env")));
        port = quint16(QUrl(env.value(QStringLiteral("TREVANDO_BACKEND_URL"))).port());
        key = env.value(QStringLiteral("TREVANDO_PUBLISHABLE_KEY")).toUtf8();
        // If gateway.pid cannot be read, the pid is 0, peakMemoryKb returns -1, and the front-door
        // goal reads NOT met.
        QFile pid(QDir(dir).filePath(QStringLiteral("gateway.pid")));
        pid.open(QIODevice::ReadOnly);
        gatewayPid = pid.readAll().trimmed().toLongLong();
    }
    void stop() {
        QProcess::execute(QStringLiteral(TREVANDO_LOCAL_BACKEND),
                          {QStringLiteral("destroy"), QStringLiteral("--dir"), dir});
    }

    // A one-shot password sign-in on a fresh blocking socket. Because of Connection: close, the
    // answer is read until the gateway closes the socket, and the JSON after the head is searched
    // for access_token. An empty token throws.
    QByteArray signIn(const QString& email) {
        const int fd = connectFrom("127.0.0.1", port, true);
        const QByteArray body =
            QJsonDocument(QJsonObject{{QStringLiteral("email"), email},
                                      {QStringLiteral("password"),
                                       env.value(QStringLiteral("TREVANDO_DEMO_PASSWORD"))}})
                .toJson(QJsonDocument::Compact);
        const QByteArray request =
            "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
            "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n\r\n" + body;
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        QByteArray received;
        char buffer[16384];
        ssize_t n = 0;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            received.append(buffer, n);
        ::close(fd);
        const QByteArray token = QJsonDocument::fromJson(received.mid(received.indexOf("\r\n\r\n") + 4))
                                     .object()
                                     .value(QStringLiteral("access_token"))
                                     .toString()
                                     .toUtf8();
        if (token.isEmpty())
            fail(QStringLiteral("sign-in of %1 failed").arg(email));
        return token;
    }

    // Runs the held connections on one thread and the 20 normal clients on their own threads for
    // the window, then joins them all. It reports the clients' latency, error count and the
    // gateway's peak memory, and returns whether the goal was met.
    bool frontDoor() {
        print(QStringLiteral("\nFront door, %1 s: 500 idle + 50 trickling connections, 20 normal clients")
                  .arg(seconds));
        // running stops every loop. latencies is shared under lock, and each client appends to it
        // once, at its end. errors and the open count are atomics because many threads bump them.
        std::atomic<bool> running{true};
        std::mutex lock;
        std::vector<double> latencies;
        std::atomic<int> errors{0};
        std::atomic<int> attackerOpens{0};
        // The request has no Connection header, so under HTTP/1.1 the connection stays open and
        // each client reuses one socket.
        const QByteArray request =
            "GET /functions/v1/zennara-runtime-config HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
            "\r\n\r\n";

        // A single thread sweeps all 550 held connections every 100 ms: it notices closes,
        // reopens, and sends the trickled bytes.
        std::thread attackers([&] {
            struct Held {
                int fd = -1;
                const char* from;
                bool trickle;
                int sent = 0;
            };
            std::vector<Held> held;
            for (int i = 0; i < 500; ++i)
                held.push_back({-1, i % 2 ? "127.0.0.2" : "127.0.0.3", false});
            for (int i = 0; i < 50; ++i)
                held.push_back({-1, "127.0.0.4", true});
            // A trickling connection sends the request followed by 4096 filler bytes, one byte per
            // second. With the default 30 s window only a few dozen bytes go out.
            const QByteArray slowHead = request + QByteArray(4096, 'x');
            QElapsedTimer tick;
            tick.start();
            while (running) {
                // second is true on the single sweep that first finds 1000 ms elapsed. Restarting
                // the timer there allows at most one trickled byte per connection per second.
                const bool second = tick.elapsed() >= 1000;
                if (second)
                    tick.restart();
                for (Held& h : held) {
                    if (h.fd >= 0) {
                        char sink[512];
                        // A non-blocking read whose data is thrown away. A return of 0 (orderly
                        // close) or any error other than EAGAIN/EWOULDBLOCK means the gateway
                        // dropped the connection, so it is closed and reopened in the same sweep.
                        const ssize_t n = ::recv(h.fd, sink, sizeof sink, MSG_DONTWAIT);
                        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                            ::close(h.fd);
                            h.fd = -1;
                        }
                    }
                    // Each reopen is counted, including a failed one, which leaves fd at -1 so the
                    // next sweep tries again. sent goes back to 0, so a reopened trickle starts
                    // its bytes from the beginning.
                    if (h.fd < 0) {
                        h.fd = connectFrom(h.from, port, false);
                        h.sent = 0;
                        ++attackerOpens;
                    }
                    // A byte refused by a full send buffer is not counted, and is sent again on
                    // the next second.
                    if (h.fd >= 0 && h.trickle && second && h.sent < slowHead.size()) {
                        if (::send(h.fd, slowHead.constData() + h.sent, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
                            ++h.sent;
                    }
                }
                ::usleep(100'000);
            }
            for (Held& h : held) {
                if (h.fd >= 0)
                    ::close(h.fd);
            }
        });
        ::sleep(2); // the attackers settle first
        // Each client owns one blocking connection. A failed connect counts one error and is
        // retried every 100 ms until the window ends.
        std::vector<std::thread> clients;
        for (int c = 0; c < 20; ++c) {
            clients.emplace_back([&] {
                int fd = connectFrom("127.0.0.1", port, true);
                std::vector<double> mine;
                while (running) {
                    if (fd < 0) {
                        ++errors;
                        ::usleep(100'000);
                        fd = connectFrom("127.0.0.1", port, true);
                        continue;
                    }
                    QElapsedTimer timer;
                    timer.start();
                    // The latency covers only the exchange. A non-200 status or a broken exchange
                    // counts an error, drops the sample and reconnects.
                    const int status = exchange(fd, request);
                    const double ms = double(timer.nsecsElapsed()) / 1e6;
                    if (status != 200) {
                        ++errors;
                        ::close(fd);
                        fd = connectFrom("127.0.0.1", port, true);
                    } else {
                        mine.push_back(ms);
                    }
                    ::usleep(20'000);
                }
                if (fd >= 0)
                    ::close(fd);
                // Each client merges its samples once, after its loop, so the lock is never
                // contended while timing is under way.
                std::lock_guard guard(lock);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
            });
        }
        QElapsedTimer window;
        window.start();
        // The window starts after the 2 s head start of the held connections, so it does not
        // include that time.
        while (window.elapsed() < seconds * 1000)
            ::usleep(200'000);
        // Each thread sees the flag at its next check, so each join waits only for the step that
        // thread is in.
        running = false;
        for (std::thread& client : clients)
            client.join();
        attackers.join();
        // Read after the load. The value is a high-water mark, so it covers the gateway's whole
        // life, including the peak of this phase.
        const qint64 peak = peakMemoryKb(gatewayPid);
        print(QStringLiteral("  normal requests: %1, errors: %2, p50 %3 ms, p99 %4 ms, max %5 ms")
                  .arg(latencies.size())
                  .arg(errors.load())
                  .arg(percentile(latencies, 0.5), 0, 'f', 2)
                  .arg(percentile(latencies, 0.99), 0, 'f', 2)
                  .arg(percentile(latencies, 1.0), 0, 'f', 2));
        print(QStringLiteral("  attacker connections opened: %1; gateway peak resident memory: %2 MB")
                  .arg(attackerOpens.load())
                  .arg(double(peak) / 1024, 0, 'f', 1));
        // 150 MB is 153 600 kB. A peak of -1 (unreadable) fails the goal.
        const bool met = errors == 0 && percentile(latencies, 0.99) < 100 && peak >= 0 && peak < 150 * 1024;
        print(QStringLiteral("  goal (0 errors, p99 < 100 ms, peak < 150 MB): %1")
                  .arg(met ? QStringLiteral("met") : QStringLiteral("NOT met")));
        return met;
    }

    // Makes 200 couriers of one shop, opens one realtime socket per courier with 10 joined
    // channels, inserts one signal row, and times until every channel has its notice. Meanwhile
    // another thread repeats the owner's feed call and times it.
    void fanOut() {
        const int users = 200;
        const int channelsPerUser = 10;
        Database admin(QStringLiteral("host=%1 port=%2 dbname=%3 user=%4")
                           .arg(env.value(QStringLiteral("TREVANDO_PG_HOST")),
                                env.value(QStringLiteral("TREVANDO_PG_PORT")),
                                env.value(QStringLiteral("TREVANDO_PG_DATABASE")),
                                env.value(QStringLiteral("TREVANDO_PG_ADMIN_USER")))
                           .toUtf8());
        // value returns an empty string when no store has that name.
        const QString store = admin.value("select id from ardisto.stores where name = 'Ekwa Bastos'");
        const QString workspace =
            admin.value("select workspace_id from ardisto.stores where id = $1::uuid", {store.toUtf8()});
        print(QStringLiteral("\nFan-out: %1 users x %2 channels of shop \"Ekwa Bastos\"")
                  .arg(users)
                  .arg(channelsPerUser));
        QElapsedTimer setup;
        setup.start();
        std::vector<QByteArray> tokens;
        // A random six-character suffix keeps the emails distinct across runs against existing
        // data. Each user is seeded as a person, then as a member of couriers for the store, then
        // signed in. tokens[i] belongs to user i.
        for (int i = 0; i < users; ++i) {
            const QString email = QStringLiteral("fan.courier.%1.%2@example.test")
                                      .arg(i)
                                      .arg(QUuid::createUuid().toString(QUuid::Id128).left(6));
            const QString user = admin.value("select trevando_seed.person($1, 'Coursier', $2, $3)",
                                             {email.toUtf8(), QByteArray::number(i),
                                              env.value(QStringLiteral("TREVANDO_DEMO_PASSWORD")).toUtf8()});
            admin.value("select trevando_seed.member($1::uuid, 'couriers', $2::uuid, $3, $4, true, false, "
                        "array[$5::uuid])",
                        {workspace.toUtf8(), user.toUtf8(), email.toUtf8(),
                         QStringLiteral("Coursier %1").arg(i).toUtf8(), store.toUtf8()});
            tokens.push_back(signIn(email));
        }
        const QByteArray owner = signIn(QStringLiteral("clarisse.owner@example.test"));

        // The handlers below capture this function's locals by reference. They only run inside
        // processEvents calls made here, and the sockets are destroyed before the function
        // returns.
        std::vector<std::unique_ptr<QWebSocket>> sockets;
        int joined = 0;
        int notices = 0;
        // A fresh tag, written as the signal's topic, so only notices caused by this row are
        // counted.
        const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QElapsedTimer delivery;
        qint64 allDelivered = -1;
        QUrl url(env.value(QStringLiteral("TREVANDO_BACKEND_URL"))
                     .replace(QStringLiteral("http://"), QStringLiteral("ws://")) +
                 QStringLiteral("/realtime/v1/websocket?vsn=1.0.0&apikey=") + QString::fromUtf8(key));
        // Asks for every event on the signals table, filtered to this store. The same binding goes
        // into every join.
        const QJsonObject binding{
            {QStringLiteral("event"), QStringLiteral("*")},
            {QStringLiteral("schema"), QStringLiteral("ardisto")},
            {QStringLiteral("table"), QStringLiteral("trevando_signals")},
            {QStringLiteral("filter"), QString(QStringLiteral("store_id=eq.") + store)}};
        for (int i = 0; i < users; ++i) {
            auto socket = std::make_unique<QWebSocket>();
            QWebSocket* raw = socket.get();
            QObject::connect(raw, &QWebSocket::textMessageReceived, [&, raw](const QString& text) {
                const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                const QString event = frame.value(QStringLiteral("event")).toString();
                // A join is acknowledged by a phx_reply whose ref starts with 'j' and whose
                // payload status is ok. The joins below use refs j0 to j9.
                if (event == QStringLiteral("phx_reply") &&
                    frame.value(QStringLiteral("ref")).toString().startsWith(QLatin1Char('j')) &&
                    frame.value(QStringLiteral("payload"))
                            .toObject()
                            .value(QStringLiteral("status"))
                            .toString() == QStringLiteral("ok"))
                    ++joined;
                // The 2000th tagged notice (200 users x 10 channels) stamps the time since
                // delivery.start(). Later notices only raise the count.
                if (event == QStringLiteral("postgres_changes") && text.contains(tag) &&
                    ++notices == users * channelsPerUser)
                    allDelivered = delivery.elapsed();
                Q_UNUSED(raw);
            });
            // On connect, each socket joins 10 topics named fan-<user>-<channel>, each with its
            // own user's token.
            QObject::connect(raw, &QWebSocket::connected, [&, raw, i] {
                for (int c = 0; c < channelsPerUser; ++c) {
                    const QJsonObject join{
                        {QStringLiteral("topic"), QStringLiteral("realtime:fan-%1-%2").arg(i).arg(c)},
                        {QStringLiteral("event"), QStringLiteral("phx_join")},
                        {QStringLiteral("ref"), QStringLiteral("j%1").arg(c)},
                        {QStringLiteral("payload"),
                         QJsonObject{
                             {QStringLiteral("config"),
                              QJsonObject{{QStringLiteral("postgres_changes"), QJsonArray{binding}}}},
                             {QStringLiteral("access_token"), QString::fromUtf8(tokens[size_t(i)])}}}};
                    raw->sendTextMessage(
                        QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
                }
            });
            raw->open(url);
            sockets.push_back(std::move(socket));
        }
        QElapsedTimer wait;
        wait.start();
        // Pumps Qt's event loop in 50 ms slices until all 2000 joins are acknowledged or 120 s
        // pass. A shortfall is only printed.
        while (joined < users * channelsPerUser && wait.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        print(QStringLiteral("  joined %1 channels on %2 sockets (set up in %3 s)")
                  .arg(joined)
                  .arg(users)
                  .arg(double(setup.elapsed()) / 1000, 0, 'f', 1));

        // The owner's feed call, repeated on its own thread while the notice fans out.
        std::atomic<bool> calling{true};
        std::vector<double> calls;
        int callErrors = 0;
        // This thread uses raw sockets and never touches Qt's event loop. calls and callErrors are
        // read only after the join.
        std::thread manager([&] {
            const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("w"), workspace},
                                                              {QStringLiteral("s"), store},
                                                              {QStringLiteral("after_id"), QJsonValue()}})
                                        .toJson(QJsonDocument::Compact);
            // A feed request for the first page (after_id null), sent again on one kept-alive
            // connection.
            const QByteArray request =
                "POST /rest/v1/rpc/trevando_feed_v2 HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
                "\r\nAuthorization: Bearer " + owner +
                "\r\nContent-Profile: ardisto\r\nContent-Type: application/json\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body;
            int fd = connectFrom("127.0.0.1", port, true);
            while (calling) {
                QElapsedTimer timer;
                timer.start();
                const int status = exchange(fd, request);
                if (status == 200) {
                    calls.push_back(double(timer.nsecsElapsed()) / 1e6);
                } else {
                    ++callErrors;
                    ::close(fd);
                    fd = connectFrom("127.0.0.1", port, true);
                }
                ::usleep(10'000);
            }
            ::close(fd);
        });
        ::usleep(200'000);
        // The clock starts just before the insert, so the measured time includes the insert's own
        // round trip.
        delivery.start();
        admin.value("insert into ardisto.trevando_signals(workspace_id, store_id, topic) values ($1::uuid, "
                    "$2::uuid, $3)",
                    {workspace.toUtf8(), store.toUtf8(), tag.toUtf8()});
        // Waits in 5 ms slices until every notice has come or 60 s have passed.
        while (allDelivered < 0 && delivery.elapsed() < 60'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ::usleep(200'000);
        // The feed thread stops about 200 ms after delivery, so the calls span the whole fan-out.
        calling = false;
        manager.join();
        print(QStringLiteral("  notices delivered: %1 of %2 in %3 ms")
                  .arg(notices)
                  .arg(users * channelsPerUser)
                  .arg(allDelivered < 0 ? QStringLiteral("(not all within 60 s)")
                                        : QString::number(allDelivered)));
        print(QStringLiteral("  owner's feed call meanwhile: %1 calls, %2 errors, p50 %3 ms, max %4 ms")
                  .arg(calls.size())
                  .arg(callErrors)
                  .arg(percentile(calls, 0.5), 0, 'f', 1)
                  .arg(percentile(calls, 1.0), 0, 'f', 1));
        // Closes the sockets while the locals their handlers capture still exist.
        sockets.clear();
    }
};

} // namespace

// Takes --seconds only when a value follows it, clamped to 5..120, so "--seconds 2" gives 5. at >
// 0 ignores the program name. The exit status is 0 only when the front-door goal was met; the
// fan-out only reports. Any exception destroys the backend and returns 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Bench bench;
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--seconds"));
        at > 0 && at + 1 < arguments.size())
        bench.seconds = std::clamp(arguments[at + 1].toInt(), 5, 120);
    bool met = false;
    try {
        bench.start();
        met = bench.frontDoor();
        bench.fanOut();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "front_door_bench: %s\n", error.what());
        bench.stop();
        return 1;
    }
    bench.stop();
    return met ? 0 : 1;
}
