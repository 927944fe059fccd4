/*
 * Serves one WebSocket client of a Phoenix-style realtime protocol, in array or object frame form,
 * and exposes only insert notifications of one table filtered by store. onText parses each frame
 * and routes it to join, leave, a token update or an empty reply. join checks the token, the
 * requested bindings and read rights on each store, then stores a Channel keyed by topic with its
 * own expiry timer. Incoming rows arrive through deliverSignal, which pushes them at once while a
 * store's authorization is cached and otherwise queues them until authorized() gets the answer. A
 * generation number on each channel lets answers that arrive late for a replaced channel be
 * ignored.
 */
#include "realtime_client.h"

#include "realtime_service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <variant>

namespace {

// With no message for this long the socket is closed, so a client that misses about two heartbeats
// is dropped.
constexpr int kIdleMilliseconds = 75'000; // clients send a heartbeat every 25 to 30 seconds
// How long a positive store check stays valid before new notices trigger another check.
constexpr int kAuthorizationCacheMs = 5'000;
constexpr int kMaxChannels = 100;
// Cap on notices queued per store while a check is pending; later ones are dropped.
constexpr int kMaxWaitingNotices = 1000;
const QString kSchema = QStringLiteral("ardisto");
const QString kTable = QStringLiteral("trevando_signals");

// Gives each binding a stable id from its four echoed fields, so the same binding requested again
// gets the same id.
qint64 bindingId(const QJsonObject& echo) {
    const QByteArray key = QJsonDocument(echo).toJson(QJsonDocument::Compact);
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    // The first four digest bytes read big-endian; e.g. 0x80 0x00 0x00 0x01 gives 0x80000001,
    // which the mask turns into 1.
    const quint32 value = (quint32(quint8(digest[0])) << 24) | (quint32(quint8(digest[1])) << 16) |
                          (quint32(quint8(digest[2])) << 8) | quint32(quint8(digest[3]));
    // Masking to 31 bits keeps the id non-negative and exactly representable when sent as a JSON
    // double.
    return qint64(value & 0x7fffffff);
}

QString commitTimestamp(const QString& iso) {
    QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    // An unparsable timestamp falls back to the current UTC time instead of producing an empty
    // field.
    if (!at.isValid())
        at = QDateTime::currentDateTimeUtc();
    return at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

} // namespace

RealtimeClient::RealtimeClient(QWebSocket* socket, GatewayContext& context, RealtimeService& service,
                               bool arrayFrames, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_context(context)
    , m_service(service)
    , m_peer(socket->peerAddress())
    , m_arrayFrames(arrayFrames) {
    // Reparenting makes the socket die with this client.
    m_socket->setParent(this);
    // Incoming messages over 1 MiB are refused by QWebSocket.
    m_socket->setMaxAllowedIncomingMessageSize(1024 * 1024);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onText);
    connect(m_socket, &QWebSocket::disconnected, this, &RealtimeClient::finished);
    m_idle.setSingleShot(true);
    // On idle timeout the client closes with GoingAway; the disconnected signal then emits
    // finished.
    connect(&m_idle, &QTimer::timeout, this,
            [this] { m_socket->close(QWebSocketProtocol::CloseCodeGoingAway); });
    m_idle.start(kIdleMilliseconds);
}

RealtimeClient::~RealtimeClient() = default;

void RealtimeClient::send(const QString& topic, const QString& event, const QJsonObject& payload,
                          const QJsonValue& ref, const QJsonValue& joinRef) {
    QByteArray frame;
    // Array frames are [join_ref, ref, topic, event, payload], with an undefined join_ref sent as
    // null; object frames carry no join_ref.
    if (m_arrayFrames) {
        frame = QJsonDocument(
                    QJsonArray{joinRef.isUndefined() ? QJsonValue() : joinRef, ref, topic, event, payload})
                    .toJson(QJsonDocument::Compact);
    } else {
        frame = QJsonDocument(QJsonObject{{QLatin1String("topic"), topic},
                                          {QLatin1String("event"), event},
                                          {QLatin1String("payload"), payload},
                                          {QLatin1String("ref"), ref}})
                    .toJson(QJsonDocument::Compact);
    }
    m_socket->sendTextMessage(QString::fromUtf8(frame));
}

void RealtimeClient::reply(const QString& topic, const QJsonValue& ref, const QJsonValue& joinRef, bool ok,
                           const QJsonObject& response) {
    send(topic, QStringLiteral("phx_reply"),
         QJsonObject{{QLatin1String("status"), ok ? QLatin1String("ok") : QLatin1String("error")},
                     {QLatin1String("response"), response}},
         ref, joinRef);
}

void RealtimeClient::onText(const QString& text) {
    // Any message, not just a heartbeat, restarts the idle timer.
    m_idle.start(kIdleMilliseconds);
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    QJsonValue joinRef;
    QJsonValue ref;
    QString topic;
    QString event;
    QJsonObject payload;
    if (m_arrayFrames) {
        const QJsonArray frame = document.array();
        // Frames of the wrong shape or with invalid JSON are dropped without an answer.
        if (!document.isArray() || frame.size() != 5)
            return;
        joinRef = frame[0];
        ref = frame[1];
        topic = frame[2].toString();
        event = frame[3].toString();
        payload = frame[4].toObject();
    } else {
        const QJsonObject frame = document.object();
        if (!document.isObject())
            return;
        joinRef = frame.value(QLatin1String("join_ref"));
        ref = frame.value(QLatin1String("ref"));
        topic = frame.value(QLatin1String("topic")).toString();
        event = frame.value(QLatin1String("event")).toString();
        payload = frame.value(QLatin1String("payload")).toObject();
    }
    // A missing ref becomes null, so the later !ref.isNull() checks read as "the sender expects an
    // answer".
    if (ref.isUndefined())
        ref = QJsonValue();

    if (topic == QLatin1String("phoenix")) {
        // Heartbeats are answered only on the "phoenix" topic; other events on it get nothing.
        if (event == QLatin1String("heartbeat"))
            reply(topic, ref, QJsonValue(), true, {});
        return;
    }
    if (event == QLatin1String("phx_join")) {
        // Joins are handled before the channel lookup, as the topic need not exist yet; with no
        // join_ref the ref serves as one.
        join(topic, payload, ref, joinRef.isUndefined() ? ref : joinRef);
        return;
    }
    auto it = m_channels.find(topic);
    if (it == m_channels.end()) {
        // Pushes to an unknown topic get an error reply only if they carry a ref.
        if (!ref.isNull())
            reply(topic, ref, joinRef, false,
                  QJsonObject{{QLatin1String("reason"), QLatin1String("unmatched topic")}});
        return;
    }
    if (event == QLatin1String("phx_leave")) {
        leave(topic, ref, joinRef);
        return;
    }
    if (event == QLatin1String("access_token")) {
        updateToken(*it->second, payload);
        return;
    }
    // Broadcast and presence are not offered; pushes that expect an answer get an empty one.
    if (!ref.isNull())
        reply(topic, ref, QJsonValue(it->second->joinRef), true, {});
}

// Returns the caller for a valid user token, otherwise the reason text sent back to the client.
std::variant<Caller, QString> RealtimeClient::tokenCaller(const QString& token) const {
    const QByteArray bytes = token.toUtf8();
    // Text that does not look like a JWT is refused as plain "unauthorized" before any
    // verification.
    if (!Jwt::looksLikeJwt(bytes))
        return QStringLiteral("unauthorized");
    const Caller caller = m_context.callerFromToken(bytes);
    if (caller.kind == Caller::Kind::User)
        return caller;
    // Expired tokens report how many seconds ago they expired; other rejections are called
    // malformed.
    if (caller.kind == Caller::Kind::Rejected && caller.failure == Jwt::Failure::Expired)
        return QStringLiteral("InvalidJWTToken: Token has expired %1 seconds ago").arg(caller.expiredSeconds);
    if (caller.kind == Caller::Kind::Rejected)
        return QStringLiteral("MalformedJWT: The token provided is not a valid JWT");
    return QStringLiteral("unauthorized");
}

QCoro::Task<> RealtimeClient::join(QString topic, QJsonObject payload, QJsonValue ref, QJsonValue joinRef) {
    // The client may be destroyed while the coroutine is suspended; self becomes null then and is
    // checked after each await.
    QPointer<RealtimeClient> self(this);
    auto refuse = [&](const QString& reason) {
        reply(topic, ref, joinRef, false, QJsonObject{{QLatin1String("reason"), reason}});
    };
    // "realtime:" is nine characters, so a topic of size 9 has an empty name.
    if (!topic.startsWith(QLatin1String("realtime:")) || topic.size() == 9) {
        refuse(QStringLiteral("TopicNameRequired: You must provide a topic name"));
        co_return;
    }
    // The place is reserved before the first await, so joins in flight cannot overshoot the limit.
    if (!m_channels.count(topic) && !m_joining.contains(topic) && occupiedPlaces() >= kMaxChannels) {
        refuse(QStringLiteral("ChannelRateLimitReached: Too many channels"));
        co_return;
    }
    // A new join of a joined topic replaces the old channel, as Phoenix does.
    if (auto old = m_channels.find(topic); old != m_channels.end()) {
        send(topic, QStringLiteral("phx_close"), {}, QJsonValue(old->second->joinRef),
             QJsonValue(old->second->joinRef));
        m_channels.erase(old);
    }
    // Generations rise with each join, so a later-sent join always has the higher number.
    const quint64 generation = m_nextGeneration++;
    ++m_joining[topic];
    // The guard keeps the topic counted in m_joining until the coroutine ends by any co_return,
    // and does nothing if the client is already gone.
    struct Reservation {
        QPointer<RealtimeClient> client;
        QString topic;
        ~Reservation() {
            if (client && --client->m_joining[topic] <= 0)
                client->m_joining.remove(topic);
        }
    } reservation{self, topic};

    const QString token = payload.value(QLatin1String("access_token")).toString();
    const auto resolved = tokenCaller(token);
    if (const QString* reason = std::get_if<QString>(&resolved)) {
        refuse(*reason);
        co_return;
    }
    const Caller caller = std::get<Caller>(resolved);

    static const QRegularExpression filterPattern(
        QStringLiteral("^store_id=eq\\.([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})$"));
    QList<Binding> bindings;
    QJsonArray answered;
    const QJsonArray requested =
        payload.value(QLatin1String("config")).toObject().value(QLatin1String("postgres_changes")).toArray();
    QSet<QString> stores;
    for (const QJsonValue& entry : requested) {
        const QJsonObject binding = entry.toObject();
        const QString event = binding.value(QLatin1String("event")).toString();
        const QRegularExpressionMatch filter =
            filterPattern.match(binding.value(QLatin1String("filter")).toString());
        const bool knownEvent = event == QLatin1String("*") || event == QLatin1String("INSERT") ||
                                event == QLatin1String("UPDATE") || event == QLatin1String("DELETE");
        // One invalid binding refuses the whole join, not only that binding.
        if (binding.value(QLatin1String("schema")).toString() != kSchema ||
            binding.value(QLatin1String("table")).toString() != kTable || !knownEvent || !filter.hasMatch()) {
            refuse(QStringLiteral("unauthorized"));
            co_return;
        }
        // Only these four keys are echoed and hashed, so extra client fields do not change the
        // binding id.
        QJsonObject echo;
        for (const QString& key : {QStringLiteral("event"), QStringLiteral("schema"), QStringLiteral("table"),
                                   QStringLiteral("filter")})
            echo.insert(key, binding.value(key));
        Binding kept{bindingId(echo), echo, event, filter.captured(1)};
        echo.insert(QLatin1String("id"), double(kept.id));
        answered.append(echo);
        bindings.append(kept);
        // Stores are collected in a set, so each store is checked once however many bindings name
        // it.
        stores.insert(kept.store);
    }

    for (const QString& store : stores) {
        const std::optional<bool> allowed = co_await mayRead(caller.claims, store);
        if (!self)
            co_return;
        // No answer means the query failed, which gets a different reason than a denial.
        if (!allowed || !*allowed) {
            refuse(allowed ? QStringLiteral("unauthorized")
                           : QStringLiteral("UnknownErrorOnChannel: database unavailable"));
            co_return;
        }
    }
    if (!m_service.userMayJoin(caller.userId, this)) {
        refuse(QStringLiteral("ConnectionRateLimitReached: Too many connections for this user"));
        co_return;
    }
    // Every join is answered. Of joins of one topic in flight together, the one sent last wins: an older
    // join finishing after it is refused, a newer one finishing later replaces it.
    if (auto existing = m_channels.find(topic); existing != m_channels.end()) {
        if (existing->second->generation > generation) {
            refuse(QStringLiteral("JoinSuperseded: a newer join of this topic was accepted"));
            co_return;
        }
        const QString oldJoinRef = existing->second->joinRef;
        m_channels.erase(existing);
        send(topic, QStringLiteral("phx_close"), {}, QJsonValue(oldJoinRef), QJsonValue(oldJoinRef));
    }

    auto channel = std::make_unique<Channel>();
    channel->topic = topic;
    channel->name = topic.mid(9);
    // An integer join_ref is stored as its decimal text, so later frames always carry a string.
    channel->joinRef = joinRef.isString() ? joinRef.toString() : QString::number(joinRef.toInteger());
    channel->bindings = bindings;
    channel->claims = caller.claims;
    channel->userId = caller.userId;
    channel->expiresAt = caller.expiresAt;
    channel->generation = generation;
    // The checks just made count as cached authorizations, so the first notices need no new query.
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + kAuthorizationCacheMs;
    for (const QString& store : stores)
        channel->authorizedUntil.insert(store, until);
    // The reference stays valid after the move, because the map holds the Channel through a
    // unique_ptr.
    Channel& stored = *channel;
    m_channels.emplace(topic, std::move(channel));
    armExpiry(stored);

    reply(topic, ref, joinRef, true, QJsonObject{{QLatin1String("postgres_changes"), answered}});
    // The system notice is sent only when at least one postgres_changes binding was accepted.
    if (!bindings.isEmpty())
        send(topic, QStringLiteral("system"),
             QJsonObject{{QLatin1String("extension"), QLatin1String("postgres_changes")},
                         {QLatin1String("status"), QLatin1String("ok")},
                         {QLatin1String("message"), QLatin1String("Subscribed to PostgreSQL")},
                         {QLatin1String("channel"), stored.name}},
             QJsonValue(), QJsonValue(stored.joinRef));
}

// Counts joined channels plus topics still joining that are not joined yet, so a rejoin is not
// counted twice: channels a and b with joins of b and c in flight give 3.
int RealtimeClient::occupiedPlaces() const {
    int places = int(m_channels.size());
    for (auto it = m_joining.cbegin(); it != m_joining.cend(); ++it)
        places += m_channels.count(it.key()) ? 0 : 1;
    return places;
}

void RealtimeClient::armExpiry(Channel& channel) {
    // Replacing the unique_ptr destroys the previous timer, so a token update cancels the old
    // expiry.
    channel.expiry = std::make_unique<QTimer>();
    channel.expiry->setSingleShot(true);
    const QString topic = channel.topic;
    // The lambda captures the topic, not the channel, so a channel erased before the timeout makes
    // closeChannel return without effect.
    connect(channel.expiry.get(), &QTimer::timeout, this,
            [this, topic] { closeChannel(topic, QStringLiteral("Token has expired 0 seconds ago")); });
    // expiresAt is in seconds; the remaining milliseconds are clamped to [0, INT_MAX], so an
    // expired token fires on the next event-loop pass.
    const qint64 remaining = channel.expiresAt * 1000 - QDateTime::currentMSecsSinceEpoch();
    channel.expiry->start(int(std::clamp<qint64>(remaining, 0, std::numeric_limits<int>::max())));
}

void RealtimeClient::updateToken(Channel& channel, const QJsonObject& payload) {
    const auto resolved = tokenCaller(payload.value(QLatin1String("access_token")).toString());
    // A token that no longer verifies closes the channel instead of keeping the old claims.
    if (const QString* reason = std::get_if<QString>(&resolved)) {
        closeChannel(channel.topic, *reason);
        return;
    }
    const Caller caller = std::get<Caller>(resolved);
    // A different user loses the cached store authorizations, so the next notices are checked
    // again under the new claims.
    if (caller.userId != channel.userId)
        channel.authorizedUntil.clear();
    channel.claims = caller.claims;
    channel.userId = caller.userId;
    channel.expiresAt = caller.expiresAt;
    armExpiry(channel);
}

void RealtimeClient::leave(const QString& topic, const QJsonValue& ref, const QJsonValue& joinRef) {
    auto it = m_channels.find(topic);
    // onText has already found the topic, so the iterator is valid here.
    const QString channelJoinRef = it->second->joinRef;
    m_channels.erase(it);
    reply(topic, ref, joinRef.isUndefined() ? QJsonValue(channelJoinRef) : joinRef, true, {});
    send(topic, QStringLiteral("phx_close"), {}, QJsonValue(channelJoinRef), QJsonValue(channelJoinRef));
}

// The topic is taken by value because callers may pass the channel's own topic, which the erase
// below destroys.
void RealtimeClient::closeChannel(QString topic, const QString& reason) {
    auto it = m_channels.find(topic);
    if (it == m_channels.end())
        return;
    const Channel& channel = *it->second;
    // The join_ref is copied before the erase, which frees the Channel.
    const QString joinRef = channel.joinRef;
    send(topic, QStringLiteral("system"),
         QJsonObject{{QLatin1String("extension"), QLatin1String("system")},
                     {QLatin1String("status"), QLatin1String("error")},
                     {QLatin1String("message"), reason},
                     {QLatin1String("channel"), channel.name}},
         QJsonValue(), QJsonValue(joinRef));
    // The system error goes out before the channel is erased, as it reads the channel's name;
    // phx_close follows.
    m_channels.erase(it);
    send(topic, QStringLiteral("phx_close"), {}, QJsonValue(joinRef), QJsonValue(joinRef));
}

void RealtimeClient::deliverSignal(const QJsonObject& record) {
    const QString store = record.value(QLatin1String("store_id")).toString();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (auto& [topic, channel] : m_channels) {
        bool subscribed = false;
        // Only bindings on this store with event "*" or "INSERT" match, as every notice is an
        // insert.
        for (const Binding& binding : channel->bindings)
            subscribed = subscribed || (binding.store == store && (binding.event == QLatin1String("*") ||
                                                                   binding.event == QLatin1String("INSERT")));
        if (!subscribed)
            continue;
        // A missing entry reads as 0, which is never in the future, so unchecked stores always
        // take the queue path.
        if (channel->authorizedUntil.value(store, 0) > now) {
            push(*channel, record);
            continue;
        }
        QList<QJsonObject>& waiting = channel->waiting[store];
        if (waiting.size() < kMaxWaitingNotices)
            waiting.append(record);
        // The checking set keeps one check pending per store and channel; notices arriving
        // meanwhile only join the queue.
        if (!channel->checking.contains(store)) {
            channel->checking.insert(store);
            // One check per (user, store) for all the channels waiting on it, whatever their socket.
            QPointer<RealtimeClient> self(this);
            m_service.authorizer().check(
                channel->userId, channel->claims, store,
                [self, topic = topic, generation = channel->generation, store](std::optional<bool> allowed) {
                    if (self)
                        self->authorized(topic, generation, store, allowed);
                });
        }
    }
}

void RealtimeClient::authorized(const QString& topic, quint64 generation, const QString& store,
                                std::optional<bool> allowed) {
    auto it = m_channels.find(topic);
    // Answers for a closed channel, or one replaced by a newer join, are dropped with their queue.
    if (it == m_channels.end() || it->second->generation != generation)
        return;
    Channel& channel = *it->second;
    channel.checking.remove(store);
    // The queue is taken out whatever the answer, so refused notices are discarded and never stay
    // queued.
    const QList<QJsonObject> waiting = channel.waiting.take(store);
    if (!allowed || !*allowed)
        return; // no scope (any more) on this store, or no answer: nothing is delivered
    // A positive answer is cached for five seconds and the queued notices are pushed in arrival
    // order.
    channel.authorizedUntil.insert(store, QDateTime::currentMSecsSinceEpoch() + kAuthorizationCacheMs);
    for (const QJsonObject& record : waiting)
        push(channel, record);
}

void RealtimeClient::failChannels() {
    std::map<QString, std::unique_ptr<Channel>> channels;
    // Swapping empties m_channels before anything is sent; the channels and their timers are
    // destroyed when the function returns.
    channels.swap(m_channels);
    for (const auto& [topic, channel] : channels)
        send(topic, QStringLiteral("phx_error"), {}, QJsonValue(channel->joinRef),
             QJsonValue(channel->joinRef));
}

bool RealtimeClient::holdsUser(const QString& userId) const {
    return std::any_of(m_channels.begin(), m_channels.end(),
                       [&](const auto& entry) { return entry.second->userId == userId; });
}

QCoro::Task<std::optional<bool>> RealtimeClient::mayRead(QByteArray claims, QString store) {
    // The query runs under the authenticated role with the caller's claims, so the database
    // function decides read access.
    const PgResult result = co_await DbTransaction::run(
        m_context.pool(), DbRole::Authenticated, std::move(claims),
        "SELECT gateway.realtime_can_subscribe($1::uuid)", pgParams(store.toUtf8()));
    // A failed query yields nullopt, which join reports as the database being unavailable.
    if (!result.ok())
        co_return std::nullopt;
    // Only the text "t" counts as true; an empty result reads as no value and so as false.
    co_return result.value(0, 0) == "t";
}

void RealtimeClient::push(Channel& channel, const QJsonObject& record) {
    const QString store = record.value(QLatin1String("store_id")).toString();
    QJsonArray ids;
    // The ids list every binding of this channel that matches the notice's store and event.
    for (const Binding& binding : channel.bindings) {
        if (binding.store == store &&
            (binding.event == QLatin1String("*") || binding.event == QLatin1String("INSERT")))
            ids.append(double(binding.id));
    }
    const QJsonArray columns{QJsonObject{{QLatin1String("name"), QLatin1String("id")},
                                         {QLatin1String("type"), QLatin1String("int8")}},
                             QJsonObject{{QLatin1String("name"), QLatin1String("workspace_id")},
                                         {QLatin1String("type"), QLatin1String("uuid")}},
                             QJsonObject{{QLatin1String("name"), QLatin1String("store_id")},
                                         {QLatin1String("type"), QLatin1String("uuid")}},
                             QJsonObject{{QLatin1String("name"), QLatin1String("topic")},
                                         {QLatin1String("type"), QLatin1String("text")}},
                             QJsonObject{{QLatin1String("name"), QLatin1String("created_at")},
                                         {QLatin1String("type"), QLatin1String("timestamptz")}}};
    // The record is sent as received, always typed INSERT, with a fixed column list.
    const QJsonObject data{{QLatin1String("schema"), kSchema},
                           {QLatin1String("table"), kTable},
                           {QLatin1String("commit_timestamp"),
                            commitTimestamp(record.value(QLatin1String("created_at")).toString())},
                           {QLatin1String("type"), QLatin1String("INSERT")},
                           {QLatin1String("columns"), columns},
                           {QLatin1String("record"), record},
                           {QLatin1String("errors"), QJsonValue()}};
    send(channel.topic, QStringLiteral("postgres_changes"),
         QJsonObject{{QLatin1String("ids"), ids}, {QLatin1String("data"), data}}, QJsonValue(),
         QJsonValue(channel.joinRef));
}
