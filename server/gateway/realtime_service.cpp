/*
 * Runs the realtime side of the gateway. RealtimeService admits websocket upgrades within the
 * socket caps and records each adopted socket as a handshake until the websocket server hands it
 * back as a RealtimeClient. Clients stay in m_clients until they emit finished. A separate
 * database connection LISTENs on trevando_signals, and each notification carrying a store_id is
 * passed to every client. After any gap in listening, every client's channels are failed so that
 * they rejoin. RealtimeAuthorizer merges store permission checks by user and store, runs at most a
 * third of the pool (at least one) at once, and reuses each answer for five seconds.
 */
#include "realtime_service.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTcpSocket>
#include <cstdio>

namespace {
// Wait before listen() is tried again after opening, LISTEN or the connection itself failed.
constexpr int kReconnectMilliseconds = 2'000;
// A socket still in its handshake after this long stops counting against the caps once
// pruneHandshakes runs.
constexpr int kHandshakeMilliseconds = 10'000;
// How long a stored answer is reused. For example, a "yes" stored at time T is answered from
// memory until T+5000 ms and asked again after that.
constexpr qint64 kAnswerMilliseconds = 5'000;
} // namespace

// A third of the pool, but never less than one check. For example, a pool of 10 gives 3 checks at
// once, and a pool of 2 gives 1.
RealtimeAuthorizer::RealtimeAuthorizer(GatewayContext& context)
    : m_context(context)
    , m_maxRunning(std::max(1, context.config().poolSize / 3)) {}

// Every caller for the same user and store shares one key. An unexpired answer calls done at once,
// inside this call. Otherwise done is added to the pending entry for the key, so many channels
// waiting on one store cause a single database query.
void RealtimeAuthorizer::check(const QString& userId, const QByteArray& claims, const QString& store,
                               Done done) {
    const QString key = userId + QLatin1Char('|') + store;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // An answer counts only while its expiry lies strictly in the future.
    if (auto known = m_answers.constFind(key); known != m_answers.constEnd() && known->first > now) {
        done(known->second);
        return;
    }
    auto it = m_pending.find(key);
    if (it == m_pending.end()) {
        // Only the first caller for a key creates the entry and queues it, so the query runs with
        // that caller's claims. Later callers only add their callbacks.
        it = m_pending.insert(key, Pending{userId, store, claims, {}, false});
        m_queue.append(key);
    }
    it->waiting.append(std::move(done));
    pump();
}

// Called after every enqueue and after every finished check, so queued keys start as soon as a
// slot frees and never more than m_maxRunning run at once.
void RealtimeAuthorizer::pump() {
    while (m_running < m_maxRunning && !m_queue.isEmpty()) {
        const QString key = m_queue.takeFirst();
        ++m_running;
        // run is a coroutine that is not awaited here. It proceeds to its first co_await and
        // returns, so the loop can start further keys.
        run(key);
    }
}

// The permission function runs as the Authenticated role with the user's own claims, so the
// database decides as that user.
QCoro::Task<> RealtimeAuthorizer::run(QString key) {
    const Pending& pending = m_pending[key];
    const PgResult result = co_await DbTransaction::run(
        m_context.pool(), DbRole::Authenticated, pending.claims,
        "SELECT gateway.realtime_can_subscribe($1::uuid)", pgParams(pending.store.toUtf8()));
    // The slot is freed before the callbacks run, so the pump() at the end can start the next
    // queued key.
    --m_running;
    std::optional<bool> allowed;
    // A failed query leaves allowed empty and caches nothing. The waiting callbacks receive
    // nullopt, and the next check for this key asks the database again.
    if (result.ok()) {
        // "t" is the text form of a true boolean in PostgreSQL results.
        allowed = result.value(0, 0) == "t";
        m_answers.insert(key, {QDateTime::currentMSecsSinceEpoch() + kAnswerMilliseconds, *allowed});
    }
    // Expired entries below this size are only skipped by the check in check(). Pruning runs once
    // the map grows past 10,000 keys.
    if (m_answers.size() > 10'000) { // forget expired answers now and then
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        m_answers.removeIf([now](const auto& entry) { return entry.value().first <= now; });
    }
    // The entry is removed before the callbacks run. A callback that calls check for the same key
    // then finds the stored answer or starts a new entry, never the list being iterated.
    const QList<Done> waiting = m_pending.take(key).waiting;
    for (const Done& done : waiting)
        done(allowed);
    pump();
}

RealtimeService::RealtimeService(GatewayContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_authorizer(context)
    , m_server(QStringLiteral("trevando-realtime"), QWebSocketServer::NonSecureMode) {
    // The server's pending connection limit equals the total socket cap.
    m_server.setMaxPendingConnections(context.config().maxRealtimeSockets);
    connect(&m_server, &QWebSocketServer::newConnection, this, &RealtimeService::acceptConnections);
    m_reconnect.setInterval(kReconnectMilliseconds);
    m_reconnect.setSingleShot(true);
    // The reconnect timer is single-shot. Every failure path restarts it, and each firing runs one
    // listen().
    connect(&m_reconnect, &QTimer::timeout, this, [this] { listen(); });
}

RealtimeService::~RealtimeService() = default;

// Blocks on the first listen(). It returns false only when no connection could be opened at all. A
// failed LISTEN on an open connection is left to the reconnect timer.
bool RealtimeService::start(QString* error) {
    // The first connection is opened before the gateway serves: a wrong connection string stops it.
    QCoro::waitFor(listen());
    if (!m_listening && !m_listener) {
        *error = QStringLiteral("cannot open the notification connection");
        return false;
    }
    return true;
}

// m_connecting keeps a timer firing during an open from starting a second connection. Resetting
// m_listener closes any previous connection first.
QCoro::Task<> RealtimeService::listen() {
    if (m_connecting)
        co_return;
    m_connecting = true;
    m_listening = false;
    m_listener.reset();
    // The QPointer shows whether the service was destroyed while the open was awaited.
    QPointer<RealtimeService> self(this);
    PgConnection::Opened opened = co_await PgConnection::open(m_context.config().databaseConninfo);
    if (!self)
        co_return;
    m_connecting = false;
    if (!opened.connection) {
        std::fprintf(stderr, "trevando-gateway: cannot open the notification connection: %s\n",
                     qPrintable(opened.error));
        // Every failure sets m_missedNotices, so the eventual successful LISTEN fails every
        // channel once.
        m_missedNotices = true;
        m_reconnect.start();
        co_return;
    }
    PgConnection* raw = opened.connection.get();
    connect(raw, &PgConnection::notification, this, &RealtimeService::onNotification);
    connect(raw, &PgConnection::broken, this, [this] {
        std::fprintf(stderr, "trevando-gateway: notification connection lost, reconnecting\n");
        m_listening = false;
        m_missedNotices = true;
        m_reconnect.start();
    });
    // The listener is stored before LISTEN is awaited. A broken signal or a newer listen() during
    // the wait then replaces it, and the check after the await sees that.
    m_listener = std::move(opened.connection);
    const PgResult result = co_await raw->exec("LISTEN trevando_signals");
    // If another listen() replaced the listener during the await, this older run stops without
    // touching state.
    if (!self || m_listener.get() != raw)
        co_return;
    if (!result.ok()) {
        std::fprintf(stderr, "trevando-gateway: LISTEN failed: %s\n", qPrintable(result.message()));
        m_missedNotices = true;
        m_reconnect.start();
        co_return;
    }
    m_listening = true;
    // exchange reads and clears the flag together. On the very first start the flag is false, so
    // no channels are failed.
    if (std::exchange(m_missedNotices, false)) {
        std::fprintf(stderr, "trevando-gateway: listening again; channels are asked to join again\n");
        // Iterates over a copy, so clients that leave m_clients during the loop do not disturb it.
        // The QPointer skips clients already deleted.
        const QList<QPointer<RealtimeClient>> clients = m_clients;
        for (const QPointer<RealtimeClient>& client : clients) {
            if (client)
                client->failChannels();
        }
    }
}

// Drops handshakes whose socket is gone or disconnected, or which are older than ten seconds. The
// function is const, but the list is mutable, so checkUpgrade can prune.
void RealtimeService::pruneHandshakes() const {
    m_handshakes.removeIf([](const Handshake& handshake) {
        return !handshake.socket || handshake.socket->state() != QAbstractSocket::ConnectedState ||
               handshake.age.hasExpired(kHandshakeMilliseconds);
    });
}

// Counts both finished upgrades and handshakes in progress from the address.
int RealtimeService::socketsFrom(const QHostAddress& peer) const {
    int count = 0;
    for (const QPointer<RealtimeClient>& client : m_clients)
        count += client && client->peer() == peer ? 1 : 0;
    for (const Handshake& handshake : m_handshakes)
        count += handshake.peer == peer ? 1 : 0;
    return count;
}

// Returns nullopt to accept. The key is taken from the apikey query item first, then the apikey
// header, then x-api-key. An absent vsn is accepted. For example, with a cap of 100, 98 clients
// and 2 handshakes give 429.
std::optional<GatewayResponse> RealtimeService::checkUpgrade(const GatewayRequest& request) const {
    QByteArray key = request.queryValue(QStringLiteral("apikey")).toUtf8();
    if (key.isEmpty())
        key = request.header("apikey");
    if (key.isEmpty())
        key = request.header("x-api-key");
    if (key.isEmpty())
        return GatewayResponse::jsonText(401, R"({"error":"API key is missing"})");
    if (!m_context.isClientKey(key))
        return GatewayContext::apiKeyRefusal(GatewayContext::ApiKeyStatus::Invalid);
    const QString version = request.queryValue(QStringLiteral("vsn"));
    if (!version.isEmpty() && version != QLatin1String("1.0.0") && version != QLatin1String("2.0.0"))
        return GatewayResponse::jsonText(400, R"({"error":"Unsupported serializer version"})");
    // Sockets still in their handshake count: the caps hold however many upgrades arrive at once.
    pruneHandshakes();
    const GatewayConfig& config = m_context.config();
    if (m_clients.size() + m_handshakes.size() >= config.maxRealtimeSockets ||
        socketsFrom(request.peer) >= config.maxRealtimeSocketsPerAddress)
        return GatewayResponse::jsonText(429, R"({"error":"Too many connected users"})");
    return std::nullopt;
}

// The handshake is recorded before the server takes the socket, so a checkUpgrade arriving
// meanwhile already counts it.
void RealtimeService::adopt(QTcpSocket* socket, const QHostAddress& peer) {
    Handshake handshake{socket, peer, {}};
    handshake.age.start();
    m_handshakes.append(handshake);
    m_server.handleConnection(socket);
}

// Removes the first handshake from the same peer address. Only vsn=2.0.0 selects array frames; an
// absent vsn means 1.0.0 objects.
void RealtimeService::acceptConnections() {
    while (QWebSocket* socket = m_server.nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        for (qsizetype i = 0; i < m_handshakes.size(); ++i) {
            if (m_handshakes[i].peer == peer) {
                m_handshakes.removeAt(i);
                break;
            }
        }
        const QUrlQuery query(socket->requestUrl());
        const bool arrayFrames = query.queryItemValue(QStringLiteral("vsn")) == QLatin1String("2.0.0");
        // The client is parented to the service. Its finished signal removes it from m_clients and
        // deletes it later from the event loop.
        auto* client = new RealtimeClient(socket, m_context, *this, arrayFrames, this);
        m_clients.append(client);
        connect(client, &RealtimeClient::finished, this, [this, client] {
            m_clients.removeAll(client);
            client->deleteLater();
        });
    }
}

// A client that already holds the user is always allowed. Otherwise other sockets holding the user
// are counted. For example, with a per-user cap of 3, two others allow the join and three refuse
// it.
bool RealtimeService::userMayJoin(const QString& userId, const RealtimeClient* client) const {
    if (client->holdsUser(userId))
        return true;
    int sockets = 0;
    for (const QPointer<RealtimeClient>& other : m_clients)
        sockets += other && other != client && other->holdsUser(userId) ? 1 : 0;
    return sockets < m_context.config().maxRealtimeSocketsPerUser;
}

// Notices on other channels are ignored, as are records without a store_id. A payload that is not
// a JSON object parses to an empty object and is dropped here.
void RealtimeService::onNotification(const QString& channel, const QByteArray& payload) {
    if (channel != QLatin1String("trevando_signals"))
        return;
    const QJsonObject record = QJsonDocument::fromJson(payload).object();
    if (record.value(QLatin1String("store_id")).toString().isEmpty())
        return;
    // Iterates over a copy so clients finishing during delivery do not disturb the loop.
    const QList<QPointer<RealtimeClient>> clients = m_clients;
    for (const QPointer<RealtimeClient>& client : clients) {
        if (client)
            client->deliverSignal(record);
    }
}
