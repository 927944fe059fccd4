/*
 * Tests the realtime client against an in-process WebSocket server that speaks Phoenix serializer
 * 1.0.0 frames. FakePhoenix records every frame and connection URL it receives. It answers joins,
 * heartbeats and leaves according to its public switches, and it can push frames or close every
 * socket on demand. Fixture points a RealtimeClient at that server with short join and retry
 * timings. Its subscribe registers one postgres_changes binding and collects every status, message
 * and change. Each test spins the event loop with spinUntil or spinFor until the expected frames
 * or statuses show up, and changes FakePhoenix switches between waits to steer the client.
 */
#include "backend/realtime_client.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// The client turns the channel name "trevando:w-1:s-1" into this wire topic by prefixing
// "realtime:", as the first test asserts.
const QString kTopic = u"realtime:trevando:w-1:s-1"_s;

// Watches every event on one table, filtered by store; the join test expects exactly these four
// fields as the first binding in the join config.
PostgresChangesBinding signalsBinding() {
    return PostgresChangesBinding{u"*"_s, u"ardisto"_s, u"trevando_signals"_s, u"store_id=eq.s-1"_s};
}

// A Phoenix endpoint (serializer 1.0.0). By default it accepts joins, echoing the bindings with
// ids 100, 101…, and answers heartbeats; tests change that per case.
class FakePhoenix {
public:
    // accept replies ok with the bindings echoed back; refuse replies error with reason
    // "unauthorized"; ignore sends nothing, so the client's join timeout must fire; mismatch
    // replies ok but renames every echoed table to "other".
    enum class Join { accept, refuse, ignore, mismatch };

    Join join = Join::accept;
    bool answerHeartbeats = true;
    QList<QJsonObject> frames; // every frame received, in order
    QList<QUrl> connections;   // request URL of every connection
    // Counts disconnected signals from client sockets, so a test can see that the client closed
    // its socket.
    int disconnections = 0;

    FakePhoenix() {
        // Port 0 lets the system pick a free port, which baseUrl reads back through serverPort.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            // Loops because several connections can be pending by the time the signal is handled.
            while (QWebSocket* socket = m_server.nextPendingConnection()) {
                connections.append(socket->requestUrl());
                m_sockets.append(socket);
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                 [this, socket](const QString& text) { onFrame(socket, text); });
                // A socket closed by its peer leaves m_sockets and is deleted later, so
                // openConnections counts only live sockets.
                QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket] {
                    ++disconnections;
                    m_sockets.removeAll(socket);
                    socket->deleteLater();
                });
            }
        });
    }
    // disconnect() drops the socket's signal connections first, so the disconnected lambda, which
    // captures this, cannot run during teardown; QPointer skips sockets already deleted.
    ~FakePhoenix() {
        for (const QPointer<QWebSocket>& socket : std::as_const(m_sockets)) {
            if (socket) {
                socket->disconnect();
                socket->abort();
                delete socket.data();
            }
        }
    }

    // The client builds its socket URL from this base; the first test checks the path and query it
    // ends up requesting.
    QUrl baseUrl() const { return QUrl(u"http://127.0.0.1:%1"_s.arg(m_server.serverPort())); }

    // Keeps arrival order; the event names are the client's, e.g. "access_token" for token
    // updates.
    QList<QJsonObject> framesOf(const QString& event) const {
        QList<QJsonObject> out;
        for (const QJsonObject& frame : frames) {
            if (frame.value("event"_L1).toString() == event) {
                out.append(frame);
            }
        }
        return out;
    }

    // Server broadcasts carry a null ref; tests pass a ref to impersonate the reply or close for a
    // given join.
    void push(const QString& topic, const QString& event, const QJsonObject& payload,
              const QJsonValue& ref = QJsonValue::Null) {
        sendText(QString::fromUtf8(QJsonDocument(QJsonObject{{u"topic"_s, topic},
                                                             {u"event"_s, event},
                                                             {u"payload"_s, payload},
                                                             {u"ref"_s, ref}})
                                       .toJson(QJsonDocument::Compact)));
    }
    // Sends raw text to every open socket, which also lets a test send a frame that is not JSON.
    void sendText(const QString& text) {
        for (const QPointer<QWebSocket>& socket : std::as_const(m_sockets)) {
            if (socket) {
                socket->sendTextMessage(text);
            }
        }
    }
    // The ids say which binding ids the change matches; the client compares them with the ids from
    // its join reply, where the first binding gets 100. The record is always {id: 7, store_id:
    // "s-1"}.
    void change(const QString& topic, const QList<int>& ids, const QString& type = u"INSERT"_s) {
        QJsonArray idList;
        for (int id : ids) {
            idList.append(id);
        }
        push(topic, u"postgres_changes"_s,
             {{u"ids"_s, idList},
              {u"data"_s, QJsonObject{{u"schema"_s, u"ardisto"_s},
                                      {u"table"_s, u"trevando_signals"_s},
                                      {u"type"_s, type},
                                      {u"commit_timestamp"_s, u"2025-03-01T10:15:30.123Z"_s},
                                      {u"record"_s, QJsonObject{{u"id"_s, 7}, {u"store_id"_s, u"s-1"_s}}},
                                      {u"errors"_s, QJsonValue::Null}}}});
    }
    // A clean server-side close; the tests expect the client to report channelError and reconnect.
    void closeAll() {
        for (const QPointer<QWebSocket>& socket : std::as_const(m_sockets)) {
            if (socket) {
                socket->close();
            }
        }
    }
    int openConnections() const { return static_cast<int>(m_sockets.size()); }

private:
    // Echoes the topic and ref of the request so the client can pair the reply with the push it
    // answers.
    void reply(QWebSocket* socket, const QJsonObject& frame, const QString& status,
               const QJsonObject& response) {
        socket->sendTextMessage(QString::fromUtf8(
            QJsonDocument(
                QJsonObject{{u"topic"_s, frame.value("topic"_L1)},
                            {u"event"_s, u"phx_reply"_s},
                            {u"payload"_s, QJsonObject{{u"status"_s, status}, {u"response"_s, response}}},
                            {u"ref"_s, frame.value("ref"_L1)}})
                .toJson(QJsonDocument::Compact)));
    }

    // Each frame is recorded before any answer, so unanswered heartbeats and ignored joins still
    // appear in frames. Events other than heartbeat, phx_join and phx_leave are only recorded.
    void onFrame(QWebSocket* socket, const QString& text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        frames.append(frame);
        const QString event = frame.value("event"_L1).toString();
        if (event == "heartbeat"_L1 && answerHeartbeats) {
            reply(socket, frame, u"ok"_s, {});
        } else if (event == "phx_join"_L1) {
            QJsonArray bindings;
            // Ids restart at 100 on every join, so a channel with two bindings gets 100 and 101
            // each time it joins.
            int id = 100;
            for (const QJsonValue& binding :
                 frame.value("payload"_L1)["config"_L1]["postgres_changes"_L1].toArray()) {
                QJsonObject echoed = binding.toObject();
                echoed.insert(u"id"_s, id++);
                if (join == Join::mismatch) {
                    echoed.insert(u"table"_s, u"other"_s);
                }
                bindings.append(echoed);
            }
            // Join::ignore matches neither branch, so no reply is sent.
            if (join == Join::accept || join == Join::mismatch) {
                reply(socket, frame, u"ok"_s, {{u"postgres_changes"_s, bindings}});
            } else if (join == Join::refuse) {
                reply(socket, frame, u"error"_s, {{u"reason"_s, u"unauthorized"_s}});
            }
        } else if (event == "phx_leave"_L1) {
            reply(socket, frame, u"ok"_s, {});
        }
    }

    QWebSocketServer m_server{u"fake"_s, QWebSocketServer::NonSecureMode};
    QList<QPointer<QWebSocket>> m_sockets;
};

// Members are destroyed in reverse order, so client is torn down while the fake server still
// exists.
struct Fixture {
    FakePhoenix phoenix;
    std::unique_ptr<RealtimeClient> client;
    QList<ChannelStatus> statuses;
    QStringList messages;
    QList<PostgresChange> changes;

    // A 25 s heartbeat keeps heartbeats out of most tests; the 300 ms join timeout lets an ignored
    // join time out quickly, and retries between 20 and 100 ms keep reconnections fast.
    explicit Fixture(std::chrono::milliseconds heartbeat = 25s) {
        RealtimeSettings settings;
        settings.baseUrl = phoenix.baseUrl();
        settings.apiKey = u"anon.key.jwt"_s;
        settings.heartbeatInterval = heartbeat;
        settings.joinTimeout = 300ms;
        settings.retryBase = 20ms;
        settings.retryCap = 100ms;
        client = std::make_unique<RealtimeClient>(settings);
    }
    // The binding is registered before subscribe so it goes into the join payload. Calling this
    // again for the same topic gives a channel that replaces the first one, as the last test
    // shows.
    RealtimeChannel* subscribe() {
        RealtimeChannel* channel = client->channel(u"trevando:w-1:s-1"_s);
        channel->onPostgresChanges(signalsBinding(),
                                   [this](const PostgresChange& change) { changes.append(change); });
        channel->subscribe([this](ChannelStatus status, const QString& message) {
            statuses.append(status);
            messages.append(message);
        });
        return channel;
    }
    int count(ChannelStatus status) const { return static_cast<int>(statuses.count(status)); }
};

} // namespace

// Checks the socket URL, the shape of the join frame, and that only the one matching change out of
// several frames is delivered.
TEST(RealtimeClientTest, JoinsWithTheListenerAndDeliversMatchingChanges) {
    Fixture f;
    f.client->setAccessToken(u"user-token"_s);
    f.subscribe();

    ASSERT_TRUE(spinUntil([&] { return f.count(ChannelStatus::subscribed) == 1; }));

    const QUrlQuery query(f.phoenix.connections.value(0));
    EXPECT_EQ(f.phoenix.connections.value(0).path(), u"/realtime/v1/websocket"_s);
    EXPECT_EQ(query.queryItemValue(u"apikey"_s), u"anon.key.jwt"_s);
    EXPECT_EQ(query.queryItemValue(u"vsn"_s), u"1.0.0"_s);
    const QJsonObject join = f.phoenix.framesOf(u"phx_join"_s).value(0);
    EXPECT_EQ(join.value("topic"_L1).toString(), kTopic);
    // On a join the ref and the join_ref carry the same value.
    EXPECT_EQ(join.value("ref"_L1), join.value("join_ref"_L1));
    const QJsonObject payload = join.value("payload"_L1).toObject();
    EXPECT_EQ(payload.value("access_token"_L1).toString(), u"user-token"_s);
    EXPECT_EQ(payload["config"_L1]["postgres_changes"_L1].toArray().first().toObject(),
              (QJsonObject{{u"event"_s, u"*"_s},
                           {u"schema"_s, u"ardisto"_s},
                           {u"table"_s, u"trevando_signals"_s},
                           {u"filter"_s, u"store_id=eq.s-1"_s}}));

    // Noise that must yield no change and no new status: text that is not JSON, a system message,
    // presence state, a change for unknown binding id 5, and a change on another topic.
    f.phoenix.sendText(u"not json at all"_s);
    f.phoenix.push(kTopic, u"system"_s,
                   {{u"status"_s, u"ok"_s}, {u"message"_s, u"Subscribed to PostgreSQL"_s}});
    f.phoenix.push(kTopic, u"presence_state"_s, {});
    f.phoenix.change(kTopic, {5}); // another binding's id
    f.phoenix.change(u"realtime:other"_s, {100});
    f.phoenix.change(kTopic, {100}, u"UPDATE"_s);

    // All frames travel in order on one socket, so once the UPDATE, which was sent last, arrives,
    // the noise before it has been handled; the extra 50 ms gives any stray delivery time to show.
    ASSERT_TRUE(spinUntil([&] { return !f.changes.isEmpty(); }));
    spinFor(50);
    ASSERT_EQ(f.changes.size(), 1);
    EXPECT_EQ(f.changes[0].eventType, u"UPDATE"_s);
    EXPECT_EQ(f.changes[0].table, u"trevando_signals"_s);
    EXPECT_EQ(f.changes[0].newRecord.value("id"_L1).toInt(), 7);
    EXPECT_EQ(f.statuses, QList<ChannelStatus>{ChannelStatus::subscribed});
}

// With a 100 ms heartbeat, unanswered heartbeats must lead to a new connection and the statuses
// subscribed, channelError, subscribed.
TEST(RealtimeClientTest, HeartbeatsAndReconnectsWhenTheyGoUnanswered) {
    Fixture f(100ms);
    f.subscribe();
    ASSERT_TRUE(spinUntil([&] { return f.phoenix.framesOf(u"heartbeat"_s).size() >= 2; }));
    const QJsonObject heartbeat = f.phoenix.framesOf(u"heartbeat"_s).first();
    EXPECT_EQ(heartbeat.value("topic"_L1).toString(), u"phoenix"_s);
    EXPECT_FALSE(heartbeat.value("ref"_L1).toString().isEmpty());
    EXPECT_EQ(f.phoenix.connections.size(), 1);

    f.phoenix.answerHeartbeats = false;

    ASSERT_TRUE(spinUntil([&] { return f.count(ChannelStatus::subscribed) == 2; }));
    EXPECT_EQ(f.phoenix.connections.size(), 2);
    EXPECT_EQ(f.statuses, (QList<ChannelStatus>{ChannelStatus::subscribed, ChannelStatus::channelError,
                                                ChannelStatus::subscribed}));
}

// A new token is pushed on the channel topic under the first join's ref. After each server close
// the client reconnects and rejoins with a fresh ref and the latest token. The final change with
// id 100 shows the binding works again after the rejoin.
TEST(RealtimeClientTest, ReconnectsAfterTheServerClosesAndRejoinsWithTheCurrentToken) {
    Fixture f;
    f.client->setAccessToken(u"token-1"_s);
    f.subscribe();
    ASSERT_TRUE(spinUntil([&] { return f.count(ChannelStatus::subscribed) == 1; }));

    f.client->setAccessToken(u"token-2"_s);
    ASSERT_TRUE(spinUntil([&] { return f.phoenix.framesOf(u"access_token"_s).size() == 1; }));
    const QJsonObject push = f.phoenix.framesOf(u"access_token"_s).first();
    EXPECT_EQ(push.value("topic"_L1).toString(), kTopic);
    EXPECT_EQ(push["payload"_L1]["access_token"_L1].toString(), u"token-2"_s);
    EXPECT_EQ(push.value("join_ref"_L1), f.phoenix.framesOf(u"phx_join"_s).first().value("ref"_L1));

    // Starts at 2 because one subscription already happened; each closeAll must add exactly one
    // more.
    for (int round = 2; round <= 3; ++round) {
        f.phoenix.closeAll();
        ASSERT_TRUE(spinUntil([&] { return f.count(ChannelStatus::subscribed) == round; }));
    }

    EXPECT_EQ(f.phoenix.connections.size(), 3);
    EXPECT_EQ(f.count(ChannelStatus::channelError), 2);
    const QList<QJsonObject> joins = f.phoenix.framesOf(u"phx_join"_s);
    ASSERT_EQ(joins.size(), 3);
    EXPECT_NE(joins[2].value("ref"_L1), joins[0].value("ref"_L1));
    EXPECT_EQ(joins[2]["payload"_L1]["access_token"_L1].toString(), u"token-2"_s);

    f.phoenix.change(kTopic, {100});
    ASSERT_TRUE(spinUntil([&] { return f.changes.size() == 1; }));
}

// While the join is unanswered, a token change is held back. It is pushed only after the join
// reply, and it carries the newer token.
TEST(RealtimeClientTest, TokenChangedDuringTheJoinIsPushedOnceJoined) {
    Fixture f;
    f.phoenix.join = FakePhoenix::Join::ignore;
    f.client->setAccessToken(u"token-1"_s);
    f.subscribe();
    ASSERT_TRUE(spinUntil([&] { return f.phoenix.framesOf(u"phx_join"_s).size() == 1; }));
    f.client->setAccessToken(u"token-2"_s);
    EXPECT_TRUE(f.phoenix.framesOf(u"access_token"_s).isEmpty());
    const QJsonObject join = f.phoenix.framesOf(u"phx_join"_s).first();

    // The fake server ignores joins here, so the test sends the reply itself with the join's ref.
    // The response has no postgres_changes list, yet the test expects subscribed.
    f.phoenix.push(kTopic, u"phx_reply"_s, {{u"status"_s, u"ok"_s}, {u"response"_s, QJsonObject{}}},
                   join.value("ref"_L1));

    ASSERT_TRUE(spinUntil([&] { return f.phoenix.framesOf(u"access_token"_s).size() == 1; }));
    EXPECT_EQ(f.phoenix.framesOf(u"access_token"_s).first()["payload"_L1]["access_token"_L1].toString(),
              u"token-2"_s);
    EXPECT_EQ(f.count(ChannelStatus::subscribed), 1);
}

// The delay is base times 2 to the power of attempt, capped. Attempt 3 gives 8 s; attempt 4 gives
// 16 s, cut to 10 s; attempt 30 still gives the cap; a negative attempt gives the base.
TEST(RealtimeClientTest, ReconnectionWaitsGrowUpToTheCap) {
    const QList<std::pair<int, std::chrono::milliseconds>> cases = {{0, 1s},  {1, 2s},   {2, 4s}, {3, 8s},
                                                                    {4, 10s}, {30, 10s}, {-1, 1s}};
    for (const auto& [attempt, expected] : cases) {
        EXPECT_EQ(RealtimeClient::retryDelay(attempt, 1s, 10s), expected) << attempt;
    }
}

// The server disappears after the first subscription. The client must keep retrying within the
// 20–50 ms backoff until a bare server comes back on the same port, then subscribe again.
TEST(RealtimeClientTest, KeepsTryingWhileTheServerIsAway) {
    auto phoenix = std::make_unique<FakePhoenix>();
    RealtimeSettings settings;
    settings.baseUrl = phoenix->baseUrl();
    settings.apiKey = u"k"_s;
    settings.retryBase = 20ms;
    settings.retryCap = 50ms;
    settings.connectTimeout = 200ms;
    RealtimeClient client(settings);
    // The port is read before the server goes away, so the revived server can bind the same one.
    const quint16 port = settings.baseUrl.port();
    QList<ChannelStatus> statuses;
    RealtimeChannel* channel = client.channel(u"c"_s);
    channel->subscribe([&](ChannelStatus status, const QString&) { statuses.append(status); });
    ASSERT_TRUE(spinUntil([&] { return statuses.count(ChannelStatus::subscribed) == 1; }));

    // Destroying FakePhoenix aborts its sockets and stops listening, so connection attempts fail.
    phoenix.reset(); // server gone: connections refused for a while
    spinFor(300);
    EXPECT_FALSE(client.isConnected());

    // This server answers only joins; heartbeats and leaves go unanswered.
    QWebSocketServer revived(u"fake"_s, QWebSocketServer::NonSecureMode);
    ASSERT_TRUE(revived.listen(QHostAddress::LocalHost, port));
    QObject::connect(&revived, &QWebSocketServer::newConnection, &revived, [&revived] {
        QWebSocket* socket = revived.nextPendingConnection();
        // Parenting ties each socket's lifetime to revived.
        socket->setParent(&revived);
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [socket](const QString& text) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            if (frame.value("event"_L1) == "phx_join"_L1) {
                socket->sendTextMessage(QString::fromUtf8(
                    QJsonDocument(QJsonObject{{u"topic"_s, frame.value("topic"_L1)},
                                              {u"event"_s, u"phx_reply"_s},
                                              {u"payload"_s, QJsonObject{{u"status"_s, u"ok"_s},
                                                                         {u"response"_s, QJsonObject{}}}},
                                              {u"ref"_s, frame.value("ref"_L1)}})
                        .toJson(QJsonDocument::Compact)));
            }
        });
    });

    ASSERT_TRUE(spinUntil([&] { return statuses.count(ChannelStatus::subscribed) == 2; }));
    // revived is declared after client, so it is destroyed first at scope end; removing the
    // channel and spinning here lets the client leave while the server still listens.
    client.removeChannel(channel);
    spinFor(50);
}

// A refused join reports channelError with the server's reason as its message, and an ignored one
// reports timedOut. Both are retried on the same connection until the join is accepted.
TEST(RealtimeClientTest, FailedJoinsAreReportedAndRetried) {
    Fixture f;
    f.phoenix.join = FakePhoenix::Join::refuse;
    f.subscribe();
    ASSERT_TRUE(spinUntil([&] { return f.count(ChannelStatus::channelError) >= 1; }));
    EXPECT_EQ(f.messages.value(0), u"unauthorized"_s);

    f.phoenix.join = FakePhoenix::Join::ignore;
    ASSERT_TRUE(spinUntil([&] { return f.count(ChannelStatus::timedOut) >= 1; }));

    f.phoenix.join = FakePhoenix::Join::accept;
    ASSERT_TRUE(spinUntil([&] { return f.count(ChannelStatus::subscribed) == 1; }));
    EXPECT_EQ(f.phoenix.connections.size(), 1);
}

// Bindings echoed for another table give one channelError whose message mentions a mismatch. The
// client then sends phx_leave and sends no second join within 200 ms.
TEST(RealtimeClientTest, BindingMismatchIsAnErrorWithoutRetry) {
    Fixture f;
    f.phoenix.join = FakePhoenix::Join::mismatch;
    f.subscribe();

    ASSERT_TRUE(spinUntil([&] { return f.count(ChannelStatus::channelError) == 1; }));
    ASSERT_TRUE(spinUntil([&] { return f.phoenix.framesOf(u"phx_leave"_s).size() == 1; }));
    spinFor(200);

    EXPECT_EQ(f.phoenix.framesOf(u"phx_join"_s).size(), 1);
    EXPECT_TRUE(f.messages.value(0).contains(u"mismatch"_s));
}

// A phx_close whose ref (999) is not the join's ref is ignored. The one carrying the join ref
// closes the channel, so exactly one closed status follows subscribed.
TEST(RealtimeClientTest, ServerCloseEndsTheChannelAndStaleClosesAreIgnored) {
    Fixture f;
    f.subscribe();
    ASSERT_TRUE(spinUntil([&] { return f.count(ChannelStatus::subscribed) == 1; }));
    const QJsonValue joinRef = f.phoenix.framesOf(u"phx_join"_s).first().value("ref"_L1);

    f.phoenix.push(kTopic, u"phx_close"_s, {}, u"999"_s);
    f.phoenix.push(kTopic, u"phx_close"_s, {}, joinRef);

    ASSERT_TRUE(spinUntil([&] { return f.count(ChannelStatus::closed) == 1; }));
    EXPECT_EQ(f.statuses, (QList<ChannelStatus>{ChannelStatus::subscribed, ChannelStatus::closed}));
}

// Removing the only channel sends phx_leave with the join ref, deletes the channel object and
// closes the socket. The callback gets no further status, and no reconnection follows.
TEST(RealtimeClientTest, RemovingTheLastChannelLeavesAndClosesTheSocket) {
    Fixture f;
    RealtimeChannel* channel = f.subscribe();
    ASSERT_TRUE(spinUntil([&] { return f.count(ChannelStatus::subscribed) == 1; }));
    QPointer<RealtimeChannel> watched(channel);

    f.client->removeChannel(channel);

    ASSERT_TRUE(spinUntil([&] { return f.phoenix.disconnections == 1; }));
    const QJsonObject leave = f.phoenix.framesOf(u"phx_leave"_s).value(0);
    EXPECT_EQ(leave.value("topic"_L1).toString(), kTopic);
    EXPECT_EQ(leave.value("join_ref"_L1), f.phoenix.framesOf(u"phx_join"_s).first().value("ref"_L1));
    EXPECT_FALSE(watched);
    EXPECT_FALSE(f.client->isConnected());
    EXPECT_EQ(f.statuses, QList<ChannelStatus>{ChannelStatus::subscribed});
    spinFor(100);
    EXPECT_EQ(f.phoenix.connections.size(), 1); // no reconnection for nobody
}

// Subscribing again on a subscribed topic leaves the old channel with one phx_leave and keeps one
// channel on the same connection. The new channel reports its own subscribed.
TEST(RealtimeClientTest, ANewChannelOfTheSameTopicReplacesTheOld) {
    Fixture f;
    f.subscribe();
    ASSERT_TRUE(spinUntil([&] { return f.count(ChannelStatus::subscribed) == 1; }));

    f.subscribe();

    ASSERT_TRUE(spinUntil([&] { return f.count(ChannelStatus::subscribed) == 2; }));
    EXPECT_EQ(f.client->channels().size(), 1);
    EXPECT_EQ(f.phoenix.framesOf(u"phx_leave"_s).size(), 1);
    EXPECT_EQ(f.phoenix.connections.size(), 1);
}
