/*
 * Runs DeliverySignals over a real RealtimeClient connected to a local WebSocket server that
 * speaks enough of the Phoenix channel protocol. The server acknowledges joins, heartbeats and
 * leaves, logs every frame it receives, and can push a postgres_changes notice or close every
 * connection. The fixture counts how often DeliverySignals calls its refresh callback, and tests
 * wait for those counts with spinUntil, since joins and notices arrive through the event loop.
 */
#include "backend/realtime_client.h"
#include "data/delivery_signals.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>
#include <memory>

using namespace backend_test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// A Phoenix endpoint that accepts every join (binding ids from 100) and records the frames it gets.
class FakeRealtime {
public:
    // Every frame received, in arrival order; the order of leave and join is checked by index into
    // it.
    QList<QJsonObject> frames;

    FakeRealtime() {
        // Port 0 lets the system pick a free port, which baseUrl reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            while (QWebSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.append(socket);
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                 [this, socket](const QString& text) { onFrame(socket, text); });
                QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket] {
                    m_sockets.removeAll(socket);
                    socket->deleteLater();
                });
            }
        });
    }
    // Sockets still open are detached from their handlers and aborted before deletion, so no
    // disconnected handler runs against a server being destroyed.
    ~FakeRealtime() {
        for (const QPointer<QWebSocket>& socket : std::as_const(m_sockets)) {
            if (socket) {
                socket->disconnect();
                socket->abort();
                delete socket.data();
            }
        }
    }

    QUrl baseUrl() const { return QUrl(u"http://127.0.0.1:%1"_s.arg(m_server.serverPort())); }

    QList<QJsonObject> framesOf(const QString& event) const {
        QList<QJsonObject> out;
        for (const QJsonObject& frame : frames) {
            if (frame.value("event"_L1).toString() == event)
                out.append(frame);
        }
        return out;
    }

    // Pushes one INSERT notice to every open socket whatever its topic; it carries binding id 100,
    // the id onFrame gives to the first binding of a join.
    void change(const QString& topic) {
        send(QJsonObject{
            {u"topic"_s, topic},
            {u"event"_s, u"postgres_changes"_s},
            {u"payload"_s,
             QJsonObject{{u"ids"_s, QJsonArray{100}},
                         {u"data"_s, QJsonObject{{u"schema"_s, u"ardisto"_s},
                                                 {u"table"_s, u"trevando_signals"_s},
                                                 {u"type"_s, u"INSERT"_s},
                                                 {u"commit_timestamp"_s, u"2025-03-01T10:15:30Z"_s},
                                                 {u"record"_s, QJsonObject{{u"store_id"_s, u"s-1"_s}}},
                                                 {u"errors"_s, QJsonValue::Null}}}}},
            {u"ref"_s, QJsonValue::Null}});
    }
    // Closes cleanly, which the client sees as a lost connection.
    void closeAll() {
        for (const QPointer<QWebSocket>& socket : std::as_const(m_sockets)) {
            if (socket)
                socket->close();
        }
    }

private:
    void send(const QJsonObject& frame) {
        const QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
        for (const QPointer<QWebSocket>& socket : std::as_const(m_sockets)) {
            if (socket)
                socket->sendTextMessage(text);
        }
    }
    void onFrame(QWebSocket* socket, const QString& text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        frames.append(frame);
        const QString event = frame.value("event"_L1).toString();
        QJsonObject response;
        // A join is answered with its postgres_changes bindings echoed back, each given an id
        // counting up from 100.
        if (event == "phx_join"_L1) {
            QJsonArray bindings;
            int id = 100;
            for (const QJsonValue& binding :
                 frame.value("payload"_L1)["config"_L1]["postgres_changes"_L1].toArray()) {
                QJsonObject echoed = binding.toObject();
                echoed.insert(u"id"_s, id++);
                bindings.append(echoed);
            }
            response.insert(u"postgres_changes"_s, bindings);
        } else if (event != "heartbeat"_L1 && event != "phx_leave"_L1) {
            return;
        }
        socket->sendTextMessage(QString::fromUtf8(
            QJsonDocument(
                QJsonObject{{u"topic"_s, frame.value("topic"_L1)},
                            {u"event"_s, u"phx_reply"_s},
                            {u"payload"_s, QJsonObject{{u"status"_s, u"ok"_s}, {u"response"_s, response}}},
                            {u"ref"_s, frame.value("ref"_L1)}})
                .toJson(QJsonDocument::Compact)));
    }

    QWebSocketServer m_server{u"fake"_s, QWebSocketServer::NonSecureMode};
    // QPointer entries turn null once a socket is deleted, so the loops over them skip sockets
    // already gone.
    QList<QPointer<QWebSocket>> m_sockets;
};

Record scopeOf(const QString& workspace, const QString& store) {
    return Record{{u"workspace_id"_s, workspace}, {u"store_id"_s, store}, {u"can_manage"_s, true}};
}

struct Fixture {
    // Members are destroyed in reverse order, so DeliverySignals goes before the client it points
    // into, and the client before the server it talks to.
    FakeRealtime server;
    std::unique_ptr<RealtimeClient> client;
    std::unique_ptr<DeliverySignals> signals_;
    int refreshes = 0;

    Fixture() {
        RealtimeSettings settings;
        settings.baseUrl = server.baseUrl();
        settings.apiKey = u"anon"_s;
        // Short join timeout and retry delays keep reconnection quick enough for these waits.
        settings.joinTimeout = 300ms;
        settings.retryBase = 20ms;
        settings.retryCap = 100ms;
        client = std::make_unique<RealtimeClient>(settings);
        signals_ = std::make_unique<DeliverySignals>(client.get(), [this] { ++refreshes; });
    }
    QStringList topics() const {
        QStringList out;
        for (const RealtimeChannel* channel : client->channels())
            out.append(channel->topic());
        return out;
    }
};

} // namespace

TEST(DeliverySignalsTest, ListensToTheShopsSignalRowsAndRefreshesOnEveryNoticeAndSubscription) {
    Fixture f;
    f.signals_->bind(scopeOf(u"w-1"_s, u"s-1"_s));

    // Joining alone brings the first refresh.
    ASSERT_TRUE(spinUntil([&] { return f.refreshes == 1; })) << "the subscription itself asks for a refresh";
    EXPECT_EQ(f.topics(), QStringList{u"realtime:trevando:w-1:s-1"_s});
    const QJsonObject join = f.server.framesOf(u"phx_join"_s).value(0);
    EXPECT_EQ(join.value("payload"_L1)["config"_L1]["postgres_changes"_L1].toArray().first().toObject(),
              (QJsonObject{{u"event"_s, u"*"_s},
                           {u"schema"_s, u"ardisto"_s},
                           {u"table"_s, u"trevando_signals"_s},
                           {u"filter"_s, u"store_id=eq.s-1"_s}}));

    // Three notices bring the count to four.
    for (int i = 0; i < 3; ++i)
        f.server.change(u"realtime:trevando:w-1:s-1"_s);
    ASSERT_TRUE(spinUntil([&] { return f.refreshes == 4; }));

    // A lost connection is followed by a rejoin, and the rejoin by a catch-up refresh.
    f.server.closeAll();
    // After the server closes the socket the client reconnects and rejoins, and that rejoin
    // produces the fifth refresh.
    ASSERT_TRUE(spinUntil([&] { return f.refreshes == 5; }));
}

TEST(DeliverySignalsTest, ChangingShopReplacesTheChannelAndTheSameShopKeepsIt) {
    Fixture f;
    f.signals_->bind(scopeOf(u"w-1"_s, u"s-1"_s));
    const RealtimeChannel* first = f.signals_->channel();
    ASSERT_TRUE(spinUntil([&] { return f.refreshes == 1; }));

    // The same shop, even as a record with other keys, keeps its channel.
    Record same = scopeOf(u"w-1"_s, u"s-1"_s);
    // Only workspace and store decide the channel; a different can_manage does not cause a rejoin.
    same.insert(u"can_manage"_s, false);
    f.signals_->bind(same);
    EXPECT_EQ(f.signals_->channel(), first);
    EXPECT_EQ(f.server.framesOf(u"phx_join"_s).size(), 1);

    f.signals_->bind(scopeOf(u"w-1"_s, u"s-2"_s));
    EXPECT_EQ(f.topics(), QStringList{u"realtime:trevando:w-1:s-2"_s});
    EXPECT_EQ(f.signals_->boundKey(), u"w-1:s-2"_s);
    ASSERT_TRUE(spinUntil([&] { return f.server.framesOf(u"phx_join"_s).size() == 2; }));
    // The old channel was left before the new one joined.
    const QList<QJsonObject> leaves = f.server.framesOf(u"phx_leave"_s);
    ASSERT_EQ(leaves.size(), 1);
    EXPECT_EQ(leaves[0].value("topic"_L1).toString(), u"realtime:trevando:w-1:s-1"_s);
    // The leave frame comes before the second join in the server's log.
    EXPECT_LT(f.server.frames.indexOf(leaves[0]),
              f.server.frames.indexOf(f.server.framesOf(u"phx_join"_s)[1]));

    // Notices of the old shop no longer count.
    ASSERT_TRUE(spinUntil([&] { return f.refreshes == 2; }));
    f.server.change(u"realtime:trevando:w-1:s-1"_s);
    spinFor(100);
    EXPECT_EQ(f.refreshes, 2);
}

TEST(DeliverySignalsTest, NoScopeAndCloseRemoveTheChannel) {
    Fixture f;
    // Binding nothing while unbound creates no channel.
    f.signals_->bind(std::nullopt);
    EXPECT_TRUE(f.topics().isEmpty());

    f.signals_->bind(scopeOf(u"w-1"_s, u"s-1"_s));
    ASSERT_TRUE(spinUntil([&] { return f.refreshes == 1; }));
    f.signals_->bind(std::nullopt);
    EXPECT_TRUE(f.topics().isEmpty());
    EXPECT_FALSE(f.signals_->boundKey().has_value());

    f.signals_->bind(scopeOf(u"w-1"_s, u"s-1"_s));
    ASSERT_TRUE(spinUntil([&] { return f.refreshes == 2; }));
    // close drops the channel, and a notice sent after it changes nothing.
    f.signals_->close();
    EXPECT_TRUE(f.topics().isEmpty());
    f.server.change(u"realtime:trevando:w-1:s-1"_s);
    spinFor(100);
    EXPECT_EQ(f.refreshes, 2);

    // Closing, then destroying, twice over is harmless.
    f.signals_->close();
    f.signals_.reset();
}
