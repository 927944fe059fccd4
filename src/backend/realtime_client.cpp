/*
 * Speaks the Phoenix channel protocol over one QWebSocket shared by every channel. openSocket
 * wires the socket's signals through lambdas that ignore any socket but m_socket, and onConnected
 * starts heartbeats and joins each channel that wants it. onMessage routes replies, closes, errors
 * and row changes to the channel named by the frame's topic, acting only on frames whose ref
 * equals that channel's current join ref. A lost connection, a missed heartbeat or a failed join
 * moves channels to errored and arms backoff timers that reconnect or rejoin. Removing the last
 * channel closes the socket on the next event loop turn.
 */
#include "backend/realtime_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QSet>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Generous for change notices, small enough that a garbage stream cannot exhaust memory.
constexpr quint64 kMaxIncomingMessageBytes = 16 * 1024 * 1024;
// A graceful close waits at most this long for the close handshake before the socket is deleted.
constexpr int kGracefulCloseMs = 5000;

// The server may send a ref as a string or a number; both become decimal text so they compare with
// nextRef()'s strings (7 and "7" both give "7"). Any other value gives empty text, which no check
// treats as a match.
QString refText(const QJsonValue& value) {
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        return QString::number(value.toInteger());
    }
    return {};
}

// Absent, null or numeric values all become empty, so a missing server filter compares equal to a
// binding with an empty filter.
QString textOrEmpty(const QJsonValue& value) {
    return value.isString() ? value.toString() : QString();
}

// An empty filter is left out of the join payload instead of being sent as an empty string.
QJsonObject bindingJson(const PostgresChangesBinding& binding) {
    QJsonObject object{
        {u"event"_s, binding.event}, {u"schema"_s, binding.schema}, {u"table"_s, binding.table}};
    if (!binding.filter.isEmpty()) {
        object.insert(u"filter"_s, binding.filter);
    }
    return object;
}

// Compares the server's echo of one binding field by field, with case counting.
bool sameBinding(const PostgresChangesBinding& binding, const QJsonObject& server) {
    return textOrEmpty(server.value("event"_L1)) == binding.event &&
           textOrEmpty(server.value("schema"_L1)) == binding.schema &&
           textOrEmpty(server.value("table"_L1)) == binding.table &&
           textOrEmpty(server.value("filter"_L1)) == binding.filter;
}

} // namespace

RealtimeClient::RealtimeClient(RealtimeSettings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings)) {
    // A repeating timer, started in onConnected and stopped on loss or when the client goes idle.
    m_heartbeatTimer.setInterval(m_settings.heartbeatInterval);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &RealtimeClient::onHeartbeat);
    m_connectTimer.setSingleShot(true);
    // The timeout counts only while the socket is still connecting; a late fire after onConnected
    // does nothing.
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_socketState == SocketState::connecting) {
            onConnectionLost();
        }
    });
    m_reconnectTimer.setSingleShot(true);
    // Reconnects go through ensureConnected, so none happens if no channel still wants to be
    // joined.
    connect(&m_reconnectTimer, &QTimer::timeout, this, &RealtimeClient::ensureConnected);
    m_idleTimer.setSingleShot(true);
    // With a zero interval, closeIfIdle runs on the next event loop turn, after the caller that
    // emptied the list has returned.
    m_idleTimer.setInterval(0);
    connect(&m_idleTimer, &QTimer::timeout, this, &RealtimeClient::closeIfIdle);
}

RealtimeClient::~RealtimeClient() {
    // Before the members go: the socket's last signals must not reach a half-destroyed client.
    if (m_socket) {
        m_socket->disconnect(this);
        delete m_socket;
    }
    // The list is emptied before the channels are deleted, so m_channels is already empty while
    // qDeleteAll runs.
    const QList<RealtimeChannel*> channels = std::exchange(m_channels, {});
    qDeleteAll(channels);
}

std::chrono::milliseconds RealtimeClient::retryDelay(int attempt, std::chrono::milliseconds base,
                                                     std::chrono::milliseconds cap) {
    // The shift is clamped to 0..20, so a negative attempt acts as 0 and the factor stays small.
    // With base 1 s and cap 10 s, attempts 0 to 4 give 1, 2, 4, 8 and 10 s.
    const qint64 factor = qint64(1) << std::clamp(attempt, 0, 20);
    return std::min(cap, std::chrono::milliseconds(base.count() * factor));
}

QUrl RealtimeClient::socketUrl() const {
    QUrl url = m_settings.baseUrl;
    // Every scheme other than https, http included, maps to ws.
    url.setScheme(url.scheme() == "https"_L1 ? u"wss"_s : u"ws"_s);
    // The path is appended to the base path, so a prefix in the base URL is kept.
    url.setPath(url.path() + u"/realtime/v1/websocket"_s);
    QUrlQuery query;
    // The key is percent-encoded before it enters the query; vsn 1.0.0 selects the JSON object
    // frames that send() builds and onMessage() parses.
    query.addQueryItem(u"apikey"_s, QString::fromLatin1(QUrl::toPercentEncoding(m_settings.apiKey)));
    query.addQueryItem(u"vsn"_s, u"1.0.0"_s);
    url.setQuery(query);
    return url;
}

RealtimeChannel* RealtimeClient::channel(const QString& name) {
    // The name "prices" gives the topic "realtime:prices".
    const QString topic = u"realtime:"_s + name;
    // If this removal empties the list, the idle timer still fires, but closeIfIdle returns
    // because the new channel is in the list by then.
    if (RealtimeChannel* existing = channelOf(topic)) {
        removeChannel(existing);
    }
    auto* created = new RealtimeChannel(topic, this);
    m_channels.append(created);
    return created;
}

QList<RealtimeChannel*> RealtimeClient::channels() const {
    return m_channels;
}

// A linear search; topics are unique because channel() removes any channel of the same topic
// first.
RealtimeChannel* RealtimeClient::channelOf(const QString& topic) const {
    for (RealtimeChannel* channel : m_channels) {
        if (channel->m_topic == topic) {
            return channel;
        }
    }
    return nullptr;
}

void RealtimeClient::removeChannel(RealtimeChannel* channel) {
    // A null pointer or one already removed does nothing, so removing a channel twice has no
    // further effect.
    if (!channel || !m_channels.contains(channel)) {
        return;
    }
    // A leave is sent only when a join actually went out on the open socket; a channel waiting for
    // the connection has no join ref yet.
    if (isConnected() && !channel->m_joinRef.isEmpty() &&
        (channel->m_state == RealtimeChannel::State::joined ||
         channel->m_state == RealtimeChannel::State::joining)) {
        send(channel->m_topic, u"phx_leave"_s, {}, nextRef(), channel->m_joinRef);
    }
    // The state is set to removed before deleteLater, so report() and the timer handlers do
    // nothing in the time before deletion.
    channel->m_state = RealtimeChannel::State::removed;
    channel->m_joinTimer.stop();
    channel->m_rejoinTimer.stop();
    m_channels.removeAll(channel);
    channel->deleteLater();
    if (m_channels.isEmpty()) {
        // Not at once: a caller replacing its channel creates the next one right after.
        m_idleTimer.start();
    }
}

void RealtimeClient::closeIfIdle() {
    // A channel created after the timer was armed keeps the socket open.
    if (!m_channels.isEmpty()) {
        return;
    }
    // Graceful, so frames just sent (a leave) can go out; the backoff is reset so the next
    // subscribe connects at once.
    dropSocket(true);
    m_socketState = SocketState::disconnected;
    m_heartbeatTimer.stop();
    m_connectTimer.stop();
    m_reconnectTimer.stop();
    m_reconnectAttempts = 0;
    m_pendingHeartbeat.clear();
}

void RealtimeClient::setAccessToken(const QString& token) {
    if (token == m_accessToken) {
        return;
    }
    m_accessToken = token;
    // An empty token is pushed to nobody. While not connected, the next startJoin carries the new
    // token.
    if (token.isEmpty() || !isConnected()) {
        return; // later joins carry it
    }
    for (RealtimeChannel* channel : std::as_const(m_channels)) {
        // Only joined channels get the push; a channel still joining is handled in handleReply by
        // comparing the token with m_joinToken.
        if (channel->m_state == RealtimeChannel::State::joined) {
            send(channel->m_topic, u"access_token"_s, {{u"access_token"_s, token}}, nextRef(),
                 channel->m_joinRef);
        }
    }
}

void RealtimeClient::startJoin(RealtimeChannel* channel) {
    // The old join ref is cleared first, so replies to an earlier join no longer count as current
    // in onMessage.
    channel->m_state = RealtimeChannel::State::joining;
    channel->m_joinRef.clear();
    channel->m_rejoinTimer.stop();
    if (!isConnected()) {
        // The channel stays in the joining state with no join ref, and onConnected joins it
        // because wantsJoin() is true.
        ensureConnected(); // joins once connected
        return;
    }
    // Bindings go in listener order, and handleReply matches the server's answer to the listeners
    // by that same position.
    QJsonArray bindings;
    for (const RealtimeChannel::Listener& listener : std::as_const(channel->m_listeners)) {
        bindings.append(bindingJson(listener.binding));
    }
    QJsonObject payload{
        {u"config"_s, QJsonObject{{u"broadcast"_s, QJsonObject{{u"ack"_s, false}, {u"self"_s, false}}},
                                  {u"presence"_s, QJsonObject{{u"key"_s, u""_s}, {u"enabled"_s, false}}},
                                  {u"postgres_changes"_s, bindings},
                                  {u"private"_s, false}}},
    };
    if (!m_accessToken.isEmpty()) {
        payload.insert(u"access_token"_s, m_accessToken);
    }
    // The token this join carries is remembered, so a refresh that lands before the reply can be
    // pushed afterwards.
    channel->m_joinToken = m_accessToken;
    channel->m_joinRef = nextRef();
    // The join's ref doubles as its join ref, so the reply and later frames that carry it name
    // this join.
    send(channel->m_topic, u"phx_join"_s, payload, channel->m_joinRef, channel->m_joinRef);
    channel->m_joinTimer.start(m_settings.joinTimeout);
}

void RealtimeClient::ensureConnected() {
    // Does nothing while a socket exists or is opening, or while a reconnect is already scheduled;
    // that timer calls back here.
    if (m_socketState != SocketState::disconnected || m_reconnectTimer.isActive()) {
        return;
    }
    const bool wanted = std::any_of(m_channels.cbegin(), m_channels.cend(),
                                    [](const RealtimeChannel* channel) { return channel->wantsJoin(); });
    // When no channel wants a join (all are idle or closed), the client stays disconnected.
    if (wanted) {
        openSocket();
    }
}

void RealtimeClient::openSocket() {
    // Any previous socket is discarded without a close handshake.
    dropSocket(false);
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingMessageSize(kMaxIncomingMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxIncomingMessageBytes);
    m_socket = socket;
    m_socketState = SocketState::connecting;
    // Each lambda captures its own socket and compares it with m_socket, so late signals from a
    // socket that was replaced or dropped are ignored.
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == m_socket) {
            onConnected();
        }
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == m_socket) {
            onConnectionLost();
        }
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError) {
                if (socket == m_socket) {
                    onConnectionLost();
                }
            });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
        if (socket == m_socket) {
            onMessage(text);
        }
    });
    // If the socket has not connected by connectTimeout, the connect timer treats it as a loss and
    // backoff follows.
    m_connectTimer.start(m_settings.connectTimeout);
    socket->open(QNetworkRequest(socketUrl()));
}

void RealtimeClient::dropSocket(bool graceful) {
    // m_socket is cleared first, so the socket's own late signals fail the socket == m_socket
    // checks.
    QWebSocket* socket = m_socket.data();
    m_socket = nullptr;
    if (!socket) {
        return;
    }
    socket->disconnect(this);
    // Only an open socket can carry a close handshake; a socket still connecting or already
    // failing is aborted.
    if (graceful && socket->state() == QAbstractSocket::ConnectedState) {
        // Lets the last frames (a leave) and the close handshake go out before it is deleted.
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is deleted by whichever comes first, its disconnected signal or this timer;
        // the timer is tied to the socket, so it lapses once the socket is gone.
        QTimer::singleShot(kGracefulCloseMs, socket, &QObject::deleteLater);
        socket->close();
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

void RealtimeClient::onConnected() {
    m_connectTimer.stop();
    m_socketState = SocketState::open;
    // A successful connection resets the reconnect backoff.
    m_reconnectAttempts = 0;
    m_pendingHeartbeat.clear();
    m_heartbeatTimer.start();
    // A copy is walked and membership checked on each turn, so changes to the list during the loop
    // do no harm.
    const QList<RealtimeChannel*> channels = m_channels;
    for (RealtimeChannel* channel : channels) {
        if (m_channels.contains(channel) && channel->wantsJoin()) {
            startJoin(channel);
        }
    }
}

void RealtimeClient::onConnectionLost() {
    // When the client is already down with no socket, there is nothing to tear down or report
    // again.
    if (m_socketState == SocketState::disconnected && !m_socket) {
        return;
    }
    dropSocket(false);
    m_socketState = SocketState::disconnected;
    m_heartbeatTimer.stop();
    m_connectTimer.stop();
    m_pendingHeartbeat.clear();

    // report() runs user callbacks that may destroy the client or remove channels, so both are
    // checked again on each turn.
    QPointer self(this);
    const QList<RealtimeChannel*> channels = m_channels;
    for (RealtimeChannel* channel : channels) {
        if (!self) {
            return;
        }
        if (!m_channels.contains(channel)) {
            continue;
        }
        // A joining channel counts as active only if its join went on the wire; one still waiting
        // for the socket moves to errored without a report.
        const bool wasActive =
            channel->m_state == RealtimeChannel::State::joined ||
            (channel->m_state == RealtimeChannel::State::joining && !channel->m_joinRef.isEmpty());
        if (channel->wantsJoin()) {
            channel->m_joinTimer.stop();
            // errored keeps wantsJoin() true, so onConnected rejoins the channel once the
            // reconnect succeeds.
            channel->m_state = RealtimeChannel::State::errored;
            channel->m_joinRef.clear();
        }
        if (wasActive) {
            channel->report(ChannelStatus::channelError, u"connection lost"_s);
        }
    }
    if (!self) {
        return;
    }
    const bool wanted = std::any_of(m_channels.cbegin(), m_channels.cend(),
                                    [](const RealtimeChannel* channel) { return channel->wantsJoin(); });
    if (wanted && !m_reconnectTimer.isActive()) {
        // Attempts count up across consecutive losses and reset in onConnected and closeIfIdle;
        // with the defaults the waits are 1, 2, 4 and 8 s, then 10 s each time.
        m_reconnectTimer.start(retryDelay(m_reconnectAttempts++, m_settings.retryBase, m_settings.retryCap));
    }
}

void RealtimeClient::onHeartbeat() {
    if (!isConnected()) {
        return;
    }
    // m_pendingHeartbeat is set on each send and cleared only by the matching reply, so one
    // interval without an answer counts as a dead connection.
    if (!m_pendingHeartbeat.isEmpty()) {
        // The previous heartbeat went unanswered: the connection is dead even if the socket is not.
        onConnectionLost();
        return;
    }
    m_pendingHeartbeat = nextRef();
    send(u"phoenix"_s, u"heartbeat"_s, {}, m_pendingHeartbeat);
}

void RealtimeClient::onMessage(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Frames that are not valid JSON objects are dropped.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return;
    }
    const QJsonObject message = document.object();
    const QString topic = textOrEmpty(message.value("topic"_L1));
    const QString event = textOrEmpty(message.value("event"_L1));
    const QJsonObject payload = message.value("payload"_L1).toObject();
    const QString ref = refText(message.value("ref"_L1));

    if (topic == "phoenix"_L1) {
        // A reply carrying an older heartbeat ref leaves the pending one set.
        if (event == "phx_reply"_L1 && !ref.isEmpty() && ref == m_pendingHeartbeat) {
            m_pendingHeartbeat.clear();
        }
        return;
    }
    RealtimeChannel* channel = channelOf(topic);
    // Frames for a topic with no channel, such as one removed while its leave was in flight, are
    // dropped.
    if (!channel) {
        return;
    }
    using State = RealtimeChannel::State;
    // A frame counts as current only if its ref equals the channel's latest join ref; replies to
    // an earlier join or to other pushes, which use fresh refs, do not.
    const bool current = !ref.isEmpty() && ref == channel->m_joinRef;
    if (event == "phx_reply"_L1) {
        if (channel->m_state == State::joining && current) {
            handleReply(channel, ref, payload);
        }
    } else if (event == "phx_close"_L1) {
        // closed is final: wantsJoin() is false, so neither a rejoin nor a reconnect is tried for
        // the channel.
        if (current && (channel->m_state == State::joined || channel->m_state == State::joining)) {
            channel->m_joinTimer.stop();
            channel->m_state = State::closed;
            channel->report(ChannelStatus::closed, {});
        }
    } else if (event == "phx_error"_L1) {
        if (current && (channel->m_state == State::joined || channel->m_state == State::joining)) {
            channel->m_joinTimer.stop();
            channel->m_state = State::errored;
            // report() may remove the channel, so the rejoin is scheduled only if the channel
            // still exists.
            QPointer guard(channel);
            channel->report(ChannelStatus::channelError, u"channel error"_s);
            if (guard) {
                scheduleRejoin(channel);
            }
        }
    } else if (event == "postgres_changes"_L1) {
        // Row changes reach listeners only while the channel is joined.
        if (channel->m_state == State::joined) {
            dispatchChange(channel, payload);
        }
    }
    // Anything else (system notices, presence, broadcasts, unknown events) is not ours to act on.
}

void RealtimeClient::handleReply(RealtimeChannel* channel, const QString& ref, const QJsonObject& payload) {
    Q_UNUSED(ref);
    using State = RealtimeChannel::State;
    channel->m_joinTimer.stop();
    const QJsonObject response = payload.value("response"_L1).toObject();
    QPointer guard(channel);
    // Any status other than "ok" is a refusal; its message is the reason text, or else the whole
    // response as compact JSON.
    if (textOrEmpty(payload.value("status"_L1)) != "ok"_L1) {
        QString reason = textOrEmpty(response.value("reason"_L1));
        if (reason.isEmpty()) {
            reason = QString::fromUtf8(QJsonDocument(response).toJson(QJsonDocument::Compact));
        }
        channel->m_state = State::errored;
        channel->report(ChannelStatus::channelError, reason);
        if (guard) {
            scheduleRejoin(channel);
        }
        return;
    }
    const QJsonValue serverBindings = response.value("postgres_changes"_L1);
    // Without an array in the reply, the listeners keep the server ids they already had.
    if (serverBindings.isArray()) {
        const QJsonArray server = serverBindings.toArray();
        QList<qint64> ids;
        // Listeners are matched to server entries by position; server entries beyond the number of
        // listeners are not checked.
        for (qsizetype i = 0; i < channel->m_listeners.size(); ++i) {
            const QJsonObject entry = i < server.size() ? server.at(i).toObject() : QJsonObject();
            if (i >= server.size() || !sameBinding(channel->m_listeners[i].binding, entry)) {
                // A mismatch does not heal by rejoining: leave and report.
                if (isConnected()) {
                    send(channel->m_topic, u"phx_leave"_s, {}, nextRef(), channel->m_joinRef);
                }
                // closed rather than errored, so no rejoin follows, and no ids from this reply are
                // stored.
                channel->m_state = State::closed;
                channel->report(ChannelStatus::channelError,
                                u"mismatch between server and client bindings for postgres changes"_s);
                return;
            }
            // A non-numeric id is stored as -1, which dispatchChange never matches.
            ids.append(entry.value("id"_L1).isDouble() ? entry.value("id"_L1).toInteger() : -1);
        }
        // Ids are written only after every listener has matched, so a mismatch leaves the previous
        // ids in place.
        for (qsizetype i = 0; i < ids.size(); ++i) {
            channel->m_listeners[i].serverId = ids[i];
        }
    }
    channel->m_state = State::joined;
    // A successful join resets the rejoin backoff.
    channel->m_rejoinAttempts = 0;
    if (!m_accessToken.isEmpty() && m_accessToken != channel->m_joinToken) {
        // Refreshed while the join was on its way.
        send(channel->m_topic, u"access_token"_s, {{u"access_token"_s, m_accessToken}}, nextRef(),
             channel->m_joinRef);
    }
    channel->report(ChannelStatus::subscribed, {});
}

void RealtimeClient::onJoinTimeout(RealtimeChannel* channel) {
    // A timer firing after a reply, a loss or a removal is ignored.
    if (channel->m_state != RealtimeChannel::State::joining) {
        return;
    }
    // The unanswered join is left on the server before the channel is marked errored.
    if (isConnected() && !channel->m_joinRef.isEmpty()) {
        send(channel->m_topic, u"phx_leave"_s, {}, nextRef(), channel->m_joinRef);
    }
    channel->m_state = RealtimeChannel::State::errored;
    channel->m_joinRef.clear();
    QPointer guard(channel);
    channel->report(ChannelStatus::timedOut, {});
    if (guard) {
        scheduleRejoin(channel);
    }
}

void RealtimeClient::scheduleRejoin(RealtimeChannel* channel) {
    // Arms nothing for a channel that is no longer errored or has been removed, for example by its
    // own callback.
    if (channel->m_state != RealtimeChannel::State::errored || !m_channels.contains(channel)) {
        return;
    }
    channel->m_rejoinTimer.start(
        retryDelay(channel->m_rejoinAttempts++, m_settings.retryBase, m_settings.retryCap));
}

void RealtimeClient::dispatchChange(RealtimeChannel* channel, const QJsonObject& payload) {
    // The payload's ids name the server binding ids that this change matched.
    QSet<qint64> ids;
    for (const QJsonValue& id : payload.value("ids"_L1).toArray()) {
        if (id.isDouble()) {
            ids.insert(id.toInteger());
        }
    }
    const QJsonObject data = payload.value("data"_L1).toObject();
    PostgresChange change;
    change.schema = textOrEmpty(data.value("schema"_L1));
    change.table = textOrEmpty(data.value("table"_L1));
    change.eventType = textOrEmpty(data.value("type"_L1));
    change.commitTimestamp = textOrEmpty(data.value("commit_timestamp"_L1));
    change.newRecord = data.value("record"_L1).toObject();
    change.oldRecord = data.value("old_record"_L1).toObject();
    change.errors = data.value("errors"_L1);

    QPointer guard(channel);
    // A copy is walked, and the channel's existence and joined state are checked before each
    // callback, because a callback may remove the channel or end the join.
    const QList<RealtimeChannel::Listener> listeners = channel->m_listeners;
    for (const RealtimeChannel::Listener& listener : listeners) {
        if (!guard || channel->m_state != RealtimeChannel::State::joined) {
            return;
        }
        // A listener with serverId 3 and event "UPDATE" runs for ids [3, 5] with type "update",
        // since case is ignored, but not for type "INSERT".
        const bool matches = listener.serverId >= 0 && ids.contains(listener.serverId) &&
                             (listener.binding.event == "*"_L1 ||
                              listener.binding.event.compare(change.eventType, Qt::CaseInsensitive) == 0);
        if (matches && listener.callback && (!listener.hasContext || listener.context)) {
            listener.callback(change);
        }
    }
}

void RealtimeClient::send(const QString& topic, const QString& event, const QJsonObject& payload,
                          const QString& ref, const QString& joinRef) {
    // Nothing is queued: frames pushed while the socket is not open are dropped.
    if (!m_socket || !isConnected()) {
        return;
    }
    QJsonObject message{{u"topic"_s, topic}, {u"event"_s, event}, {u"payload"_s, payload}, {u"ref"_s, ref}};
    // Heartbeats and other frames without a join ref go out without join_ref.
    if (!joinRef.isEmpty()) {
        message.insert(u"join_ref"_s, joinRef);
    }
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

QString RealtimeClient::nextRef() {
    // Refs count up from 1 over the client's life and are shared by all channels and heartbeats,
    // so a ref is never reused.
    return QString::number(++m_ref);
}
