// /realtime/v1/websocket against the running local backend: Phoenix frames (1.0.0 objects and 2.0.0
// arrays), join authorisation by store scope, and notices after inserts into the signals table.
#include "backend_fixture.h"
#include "jwt.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <functional>
#include <gmock/gmock.h>
#include <memory>
#include <vector>

namespace {

// A realtime connection whose incoming frames are normalised to {topic, event, payload, ref, join_ref}.
class Socket {
public:
    // Drives the realtime websocket of the running backend. Socket opens a connection with an
    // optional apikey and a protocol version. It turns each incoming text frame, object or
    // positional array, into one object shape and queues it, then lets tests send frames and wait
    // for one that matches. One QEventLoop is shared by the constructor and take: any frame,
    // connect, disconnect or timer quits it, and take then rescans the queue. RealtimeTest
    // resolves store scopes in two workspaces, builds joins bound to the signals table filtered by
    // store, and inserts tagged rows through SQL to produce notices.
    Socket(BackendFixture& backend, const QString& version, const QByteArray& key)
        : m_arrays(version == QLatin1String("2.0.0")) {
        QUrl url(backend.url().replace(QLatin1String("http://"), QLatin1String("ws://")) +
                 QStringLiteral("/realtime/v1/websocket"));
        QUrlQuery query;
        // An empty key adds no apikey item at all, which ConnectionsNeedAClientKey relies on.
        if (!key.isEmpty())
            query.addQueryItem(QStringLiteral("apikey"), QString::fromUtf8(key));
        query.addQueryItem(QStringLiteral("vsn"), version);
        url.setQuery(query);
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
            QJsonObject frame;
            // Version 2.0.0 frames are positional [join_ref, ref, topic, event, payload]. They are
            // mapped onto named fields, with an added array marker, so that every test reads both
            // versions the same way.
            if (document.isArray()) {
                const QJsonArray a = document.array();
                frame = {{QLatin1String("join_ref"), a[0]}, {QLatin1String("ref"), a[1]},
                         {QLatin1String("topic"), a[2]},    {QLatin1String("event"), a[3]},
                         {QLatin1String("payload"), a[4]},  {QLatin1String("array"), true}};
            } else {
                frame = document.object();
            }
            // Every frame is queued before the loop is quit, so a take that wakes up finds it in
            // m_frames.
            m_frames.append(frame);
            m_loop.quit();
        });
        QObject::connect(&m_socket, &QWebSocket::connected, &m_loop, &QEventLoop::quit);
        QObject::connect(&m_socket, &QWebSocket::disconnected, &m_loop, &QEventLoop::quit);
        m_socket.open(url);
        // The constructor returns on connect, on disconnect, on the first frame, or after 5 s;
        // isOpen then tells whether the handshake succeeded. If this timer fires later, its quit
        // only wakes a take early, and take simply rescans and waits again.
        QTimer::singleShot(5000, &m_loop, &QEventLoop::quit);
        m_loop.exec();
    }

    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Forgets the frames received so far (other suites signal the same stores at the same time).
    void clear() { m_frames.clear(); }

    // In array form an empty joinRef becomes JSON null; in object form the join_ref field is left
    // out.
    void send(const QString& topic, const QString& event, const QJsonObject& payload, const QString& ref,
              const QString& joinRef = {}) {
        QByteArray frame;
        if (m_arrays) {
            frame = QJsonDocument(QJsonArray{joinRef.isEmpty() ? QJsonValue() : QJsonValue(joinRef), ref,
                                             topic, event, payload})
                        .toJson(QJsonDocument::Compact);
        } else {
            QJsonObject object{{QLatin1String("topic"), topic},
                               {QLatin1String("event"), event},
                               {QLatin1String("payload"), payload},
                               {QLatin1String("ref"), ref}};
            if (!joinRef.isEmpty())
                object.insert(QLatin1String("join_ref"), joinRef);
            frame = QJsonDocument(object).toJson(QJsonDocument::Compact);
        }
        m_socket.sendTextMessage(QString::fromUtf8(frame));
    }

    // Waits for the first frame (received or still to come) that matches; it is taken out of the queue.
    std::optional<QJsonObject> take(const std::function<bool(const QJsonObject&)>& wanted,
                                    int timeoutMs = 10'000) {
        // The deadline has no slot. It is only checked after each wake, and the 50 ms tick bounds
        // every wait. With a timeout of 0 the timer is still active on the first pass, so take
        // scans, waits one tick, scans again, and then gives up.
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(timeoutMs);
        for (;;) {
            for (qsizetype i = 0; i < m_frames.size(); ++i) {
                // A match is removed with takeAt, so the same frame can never satisfy two calls;
                // frames that do not match stay queued for later calls.
                if (wanted(m_frames[i]))
                    return m_frames.takeAt(i);
            }
            // A closed socket can bring no more frames, so the wait ends at once instead of
            // running to the deadline.
            if (!deadline.isActive() || !isOpen())
                return std::nullopt;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, &m_loop, &QEventLoop::quit);
            tick.start(50);
            m_loop.exec();
        }
    }
    // The notice of the signal row whose topic column holds a given tag.
    std::optional<QJsonObject> takeNotice(const QString& topic, const QString& tag, int timeoutMs = 10'000) {
        // A notice matches on channel topic, on the postgres_changes event, and on the tag found
        // at payload.data.record.topic, the inserted row's topic column.
        return take(
            [&](const QJsonObject& f) {
                return f.value(QLatin1String("topic")).toString() == topic &&
                       f.value(QLatin1String("event")).toString() == QLatin1String("postgres_changes") &&
                       f.value(QLatin1String("payload"))
                               .toObject()
                               .value(QLatin1String("data"))
                               .toObject()
                               .value(QLatin1String("record"))
                               .toObject()
                               .value(QLatin1String("topic"))
                               .toString() == tag;
            },
            timeoutMs);
    }
    std::optional<QJsonObject> takeEvent(const QString& topic, const QString& event, int timeoutMs = 10'000) {
        return take(
            [&](const QJsonObject& f) {
                return f.value(QLatin1String("topic")).toString() == topic &&
                       f.value(QLatin1String("event")).toString() == event;
            },
            timeoutMs);
    }

private:
    // This flag only decides how send encodes frames; incoming frames are recognised as arrays by
    // their JSON shape, whatever this flag says.
    bool m_arrays;
    QWebSocket m_socket;
    QEventLoop m_loop;
    // Frames not yet taken, in arrival order.
    QList<QJsonObject> m_frames;
};

class RealtimeTest : public ::testing::Test {
protected:
    BackendFixture& backend = BackendFixture::instance();
    QByteArray token;
    BackendFixture::Scope shopA;
    // shopC is resolved with a different courier's token; the courier whose token is stored in
    // token holds no scope on it.
    BackendFixture::Scope shopC; // another workspace: no scope for Jean

    // Both store ids must resolve, or every join built from them below would be meaningless.
    void SetUp() override {
        token = backend.accessToken(QStringLiteral("jean.courier@example.test"));
        shopA = backend.scopeOf(token, QStringLiteral("Ekwa Akwa"));
        ASSERT_FALSE(shopA.store.isEmpty());
        const QByteArray youssef = backend.accessToken(QStringLiteral("youssef.courier@example.test"));
        shopC = backend.scopeOf(youssef, QStringLiteral("Carthage Lac"));
        ASSERT_FALSE(shopC.store.isEmpty());
    }

    // The join reply must echo this binding field for field, with only an added id, and the store
    // filter takes the form store_id=eq.<store id>.
    static QJsonObject binding(const QString& store) {
        return {{QLatin1String("event"), QLatin1String("*")},
                {QLatin1String("schema"), QLatin1String("ardisto")},
                {QLatin1String("table"), QLatin1String("trevando_signals")},
                {QLatin1String("filter"), QString(QStringLiteral("store_id=eq.") + store)}};
    }
    static QJsonObject joinPayload(const QString& store, const QByteArray& accessToken) {
        return {{QLatin1String("config"),
                 QJsonObject{{QLatin1String("broadcast"),
                              QJsonObject{{QLatin1String("ack"), false}, {QLatin1String("self"), false}}},
                             {QLatin1String("presence"), QJsonObject{{QLatin1String("key"), QString()}}},
                             {QLatin1String("postgres_changes"), QJsonArray{binding(store)}},
                             {QLatin1String("private"), false}}},
                {QLatin1String("access_token"), QString::fromUtf8(accessToken)}};
    }
    // For example, workspace W and store S give realtime:trevando:W:S.
    static QString topicFor(const BackendFixture::Scope& scope) {
        return QStringLiteral("realtime:trevando:%1:%2").arg(scope.workspace, scope.store);
    }
    // Inserting a row is what the tests expect to produce a postgres_changes notice on channels
    // bound to that row's store.
    void signal(const BackendFixture::Scope& scope, const QString& topic) {
        backend.sql(QStringLiteral("insert into ardisto.trevando_signals(workspace_id, store_id, topic)"
                                   " values ($1::uuid, $2::uuid, $3)"),
                    {scope.workspace, scope.store, topic});
    }
    static QJsonObject reply(const QJsonObject& frame) {
        return frame.value(QLatin1String("payload")).toObject();
    }
};

TEST_F(RealtimeTest, JoinedChannelReceivesNoticesOfItsStoreOnly) {
    // The whole flow runs once per protocol version, and SCOPED_TRACE labels any failure with the
    // version.
    for (const QString& version : {QStringLiteral("1.0.0"), QStringLiteral("2.0.0")}) {
        SCOPED_TRACE(version.toStdString());
        Socket socket(backend, version, backend.publishableKey());
        ASSERT_TRUE(socket.isOpen());
        const QString topic = topicFor(shopA);
        // ref and join_ref are both "1"; the reply must carry ref "1" back.
        socket.send(topic, QStringLiteral("phx_join"), joinPayload(shopA.store, token), QStringLiteral("1"),
                    QStringLiteral("1"));
        const auto joined = socket.takeEvent(topic, QStringLiteral("phx_reply"));
        ASSERT_TRUE(joined.has_value());
        EXPECT_EQ(joined->value(QLatin1String("ref")).toString(), QLatin1String("1"));
        EXPECT_EQ(reply(*joined).value(QLatin1String("status")).toString(), QLatin1String("ok"));
        const QJsonArray bindings = reply(*joined)
                                        .value(QLatin1String("response"))
                                        .toObject()
                                        .value(QLatin1String("postgres_changes"))
                                        .toArray();
        ASSERT_EQ(bindings.size(), 1);
        QJsonObject echoed = bindings.first().toObject();
        // The id is taken out before the comparison and must be a whole number. For example, 17
        // survives the round trip through qint64 and passes, while 17.5 would not.
        const QJsonValue id = echoed.take(QLatin1String("id"));
        EXPECT_TRUE(id.isDouble() && id.toDouble() == double(qint64(id.toDouble())));
        EXPECT_EQ(echoed, binding(shopA.store)); // echoed verbatim
        const auto subscribed = socket.takeEvent(topic, QStringLiteral("system"));
        ASSERT_TRUE(subscribed.has_value());
        EXPECT_EQ(reply(*subscribed).value(QLatin1String("message")).toString(),
                  QLatin1String("Subscribed to PostgreSQL"));

        // Tagged rows: other suites signal the same stores meanwhile.
        const QString elsewhere = randomUuid();
        const QString here = randomUuid();
        signal(shopC, elsewhere);
        signal(shopA, here);
        const auto notice = socket.takeNotice(topic, here);
        ASSERT_TRUE(notice.has_value());
        // Notices are pushes, not replies, so their ref is null.
        EXPECT_TRUE(notice->value(QLatin1String("ref")).isNull());
        // The ids list must hold exactly the binding id echoed in the join reply.
        EXPECT_EQ(reply(*notice).value(QLatin1String("ids")).toArray(), QJsonArray{id});
        const QJsonObject data = reply(*notice).value(QLatin1String("data")).toObject();
        EXPECT_EQ(data.value(QLatin1String("type")).toString(), QLatin1String("INSERT"));
        EXPECT_EQ(data.value(QLatin1String("schema")).toString(), QLatin1String("ardisto"));
        EXPECT_EQ(data.value(QLatin1String("table")).toString(), QLatin1String("trevando_signals"));
        EXPECT_TRUE(data.value(QLatin1String("errors")).isNull());
        const QJsonObject record = data.value(QLatin1String("record")).toObject();
        EXPECT_EQ(record.value(QLatin1String("store_id")).toString(), shopA.store);
        EXPECT_FALSE(socket.takeNotice(topic, elsewhere, 0).has_value()); // it would have come first
        // The commit timestamp is UTC with millisecond precision: a four-digit year, dashes, T, an
        // eight-character time, a dot, three digits, then Z.
        EXPECT_THAT(data.value(QLatin1String("commit_timestamp")).toString().toStdString(),
                    ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}\\.[0-9]{3}Z"));

        // A heartbeat goes to the phoenix topic with no join_ref and is answered there.
        socket.send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, QStringLiteral("7"));
        const auto beat = socket.takeEvent(QStringLiteral("phoenix"), QStringLiteral("phx_reply"));
        ASSERT_TRUE(beat.has_value());
        EXPECT_EQ(reply(*beat).value(QLatin1String("status")).toString(), QLatin1String("ok"));

        // The leave carries the join's join_ref "1". After phx_close and a cleared queue, a new
        // row must bring no notice within 1 s.
        socket.send(topic, QStringLiteral("phx_leave"), {}, QStringLiteral("9"), QStringLiteral("1"));
        EXPECT_TRUE(socket.takeEvent(topic, QStringLiteral("phx_close")).has_value());
        socket.clear();
        signal(shopA, QStringLiteral("after leave"));
        EXPECT_FALSE(socket.takeEvent(topic, QStringLiteral("postgres_changes"), 1000).has_value());
    }
}

TEST_F(RealtimeTest, JoinWithoutAScopeOnTheStoreIsRefused) {
    Socket socket(backend, QStringLiteral("1.0.0"), backend.publishableKey());
    ASSERT_TRUE(socket.isOpen());
    const struct {
        const char* name;
        QString store;
        QByteArray accessToken;
    } cases[] = {{"store of another workspace", shopC.store, token},
                 {"anonymous key", shopA.store, backend.anonKey()},
                 {"no token", shopA.store, QByteArray()},
                 {"forged token", shopA.store, token.left(token.size() - 3) + "abc"}};
    // Each case joins its own topic realtime:case-N with ref N, so every reply can be matched to
    // its case.
    int ref = 1;
    for (const auto& c : cases) {
        const QString topic = QStringLiteral("realtime:case-%1").arg(ref);
        socket.send(topic, QStringLiteral("phx_join"), joinPayload(c.store, c.accessToken),
                    QString::number(ref));
        ++ref;
        const auto answer = socket.takeEvent(topic, QStringLiteral("phx_reply"));
        ASSERT_TRUE(answer.has_value()) << c.name;
        EXPECT_EQ(reply(*answer).value(QLatin1String("status")).toString(), QLatin1String("error")) << c.name;
    }
    signal(shopC, QStringLiteral("delivery"));
    signal(shopA, QStringLiteral("delivery"));
    // No channel was accepted, so rows inserted for either store must bring no postgres_changes
    // frame on any topic within 1.5 s.
    EXPECT_FALSE(socket
                     .take(
                         [](const QJsonObject& f) {
                             return f.value(QLatin1String("event")) == QLatin1String("postgres_changes");
                         },
                         1500)
                     .has_value());
}

TEST_F(RealtimeTest, ChannelsCloseWhenTheirTokenExpiresUnlessARefreshedOneArrives) {
    // The real token's claims are decoded and re-signed with the backend secret, so the
    // short-lived and refreshed tokens differ from it only in exp.
    QJsonObject claims = QJsonDocument::fromJson(
                             QByteArray::fromBase64(token.split('.').value(1), QByteArray::Base64UrlEncoding))
                             .object();
    // Long enough for the joins and the refreshed token to arrive first on a loaded machine.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    claims.insert(QLatin1String("exp"), double(now + 8));
    const QByteArray shortLived = Jwt::sign(claims, backend.jwtSecret());
    claims.insert(QLatin1String("exp"), double(now + 600));
    const QByteArray refreshed = Jwt::sign(claims, backend.jwtSecret());

    Socket socket(backend, QStringLiteral("2.0.0"), backend.publishableKey());
    ASSERT_TRUE(socket.isOpen());
    const QString kept = QStringLiteral("realtime:kept");
    const QString lapsed = QStringLiteral("realtime:lapsed");
    // Both channels join with the token that expires in 8 s; only kept then receives the refreshed
    // token, matched by its join_ref "1".
    socket.send(kept, QStringLiteral("phx_join"), joinPayload(shopA.store, shortLived), QStringLiteral("1"),
                QStringLiteral("1"));
    socket.send(lapsed, QStringLiteral("phx_join"), joinPayload(shopA.store, shortLived), QStringLiteral("2"),
                QStringLiteral("2"));
    ASSERT_TRUE(socket.takeEvent(kept, QStringLiteral("phx_reply")).has_value());
    ASSERT_TRUE(socket.takeEvent(lapsed, QStringLiteral("phx_reply")).has_value());
    socket.send(kept, QStringLiteral("access_token"),
                {{QLatin1String("access_token"), QString::fromUtf8(refreshed)}}, QStringLiteral("3"),
                QStringLiteral("1"));

    // 30 s leaves ample margin past the 8-second expiry. The close must carry lapsed's join_ref
    // "2".
    const auto closed = socket.takeEvent(lapsed, QStringLiteral("phx_close"), 30000);
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(closed->value(QLatin1String("join_ref")).toString(), QLatin1String("2"));
    socket.clear();
    signal(shopA, QStringLiteral("delivery"));
    // kept must outlive the expiry: it still receives a notice, and no close for it arrives within
    // 500 ms.
    EXPECT_TRUE(socket.takeEvent(kept, QStringLiteral("postgres_changes")).has_value());
    EXPECT_FALSE(socket.takeEvent(kept, QStringLiteral("phx_close"), 500).has_value());
    EXPECT_FALSE(socket.takeEvent(lapsed, QStringLiteral("postgres_changes"), 500).has_value());
}

TEST_F(RealtimeTest, ARefusedTokenPushClosesItsChannelAndTheGatewayKeepsServing) {
    Socket socket(backend, QStringLiteral("2.0.0"), backend.publishableKey());
    ASSERT_TRUE(socket.isOpen());
    // What a client sends on sign-out (the publishable key) or after setAuth with a garbled token.
    const struct {
        const char* name;
        QByteArray token;
    } cases[] = {{"publishable key", backend.publishableKey()}, {"malformed token", "not-a-token"}};
    int ref = 1;
    for (const auto& c : cases) {
        const QString topic = QStringLiteral("realtime:signout-%1").arg(ref);
        const QString joinRef = QString::number(ref);
        // The join uses a valid token and must succeed, so only the pushed token can cause the
        // close. The push's ref is offset by 100 so it never equals a join ref.
        socket.send(topic, QStringLiteral("phx_join"), joinPayload(shopA.store, token), joinRef, joinRef);
        const auto joined = socket.takeEvent(topic, QStringLiteral("phx_reply"));
        ASSERT_TRUE(joined.has_value()) << c.name;
        ASSERT_EQ(reply(*joined).value(QLatin1String("status")).toString(), QLatin1String("ok")) << c.name;
        socket.send(topic, QStringLiteral("access_token"),
                    {{QLatin1String("access_token"), QString::fromUtf8(c.token)}}, QString::number(ref + 100),
                    joinRef);
        // A refused push must produce a system frame with error status on that topic, followed by
        // a phx_close that carries the same topic and join_ref.
        const auto system = socket.take([&](const QJsonObject& f) {
            return f.value(QLatin1String("topic")).toString() == topic &&
                   f.value(QLatin1String("event")).toString() == QLatin1String("system") &&
                   reply(f).value(QLatin1String("status")).toString() == QLatin1String("error");
        });
        ASSERT_TRUE(system.has_value()) << c.name;
        const auto closed = socket.takeEvent(topic, QStringLiteral("phx_close"));
        ASSERT_TRUE(closed.has_value()) << c.name;
        EXPECT_EQ(closed->value(QLatin1String("topic")).toString(), topic) << c.name;
        EXPECT_EQ(closed->value(QLatin1String("join_ref")).toString(), joinRef) << c.name;
        ++ref;
    }
    // Closing a channel must leave the socket open, and the gateway must still answer HTTP.
    EXPECT_TRUE(socket.isOpen());
    EXPECT_EQ(
        backend.request("GET", backend.url() + QStringLiteral("/functions/v1/zennara-runtime-config")).status,
        200);
}

TEST_F(RealtimeTest, EveryJoinIsAnsweredAndInFlightJoinsCannotPassTheChannelLimit) {
    Socket socket(backend, QStringLiteral("1.0.0"), backend.publishableKey());
    ASSERT_TRUE(socket.isOpen());
    // Two joins of one topic sent together: both answered, the later one holds the channel.
    const QString topic = topicFor(shopA);
    socket.send(topic, QStringLiteral("phx_join"), joinPayload(shopA.store, token), QStringLiteral("1"),
                QStringLiteral("1"));
    socket.send(topic, QStringLiteral("phx_join"), joinPayload(shopA.store, token), QStringLiteral("2"),
                QStringLiteral("2"));
    for (const QString& ref : {QStringLiteral("1"), QStringLiteral("2")}) {
        // Replies are matched by ref alone, since both joins share one topic.
        const auto answer = socket.take([&](const QJsonObject& f) {
            return f.value(QLatin1String("event")).toString() == QLatin1String("phx_reply") &&
                   f.value(QLatin1String("ref")).toString() == ref;
        });
        ASSERT_TRUE(answer.has_value()) << "join " << ref.toStdString();
    }
    socket.clear();
    const QString tag = randomUuid();
    signal(shopA, tag);
    const auto notice = socket.takeNotice(topic, tag);
    ASSERT_TRUE(notice.has_value());
    // The second join replaced the first rather than adding a channel, so one row yields exactly
    // one notice.
    EXPECT_FALSE(socket.takeNotice(topic, tag, 500).has_value()); // one channel, not two

    // 120 joins at once of new topics: every one answered, no more than 100 channels in all.
    for (int i = 0; i < 120; ++i)
        socket.send(QStringLiteral("realtime:many-%1").arg(i), QStringLiteral("phx_join"),
                    joinPayload(shopA.store, token), QStringLiteral("m%1").arg(i));
    // The refs m0 to m119 go out without a join_ref. The 120 new topics join on top of the one
    // channel held since the first join.
    int accepted = 0;
    for (int i = 0; i < 120; ++i) {
        const auto answer =
            socket.takeEvent(QStringLiteral("realtime:many-%1").arg(i), QStringLiteral("phx_reply"));
        ASSERT_TRUE(answer.has_value()) << i;
        accepted += reply(*answer).value(QLatin1String("status")).toString() == QLatin1String("ok") ? 1 : 0;
    }
    // 99 new channels plus the one already held make 100; the other 21 joins must still be
    // answered, with a status other than ok.
    EXPECT_EQ(accepted, 99); // with the first topic's channel, 100
}

TEST_F(RealtimeTest, ChannelsFailWhenNoticesMayHaveBeenMissed) {
    Socket socket(backend, QStringLiteral("2.0.0"), backend.publishableKey());
    ASSERT_TRUE(socket.isOpen());
    const QString topic = topicFor(shopA);
    socket.send(topic, QStringLiteral("phx_join"), joinPayload(shopA.store, token), QStringLiteral("1"),
                QStringLiteral("1"));
    ASSERT_TRUE(socket.takeEvent(topic, QStringLiteral("phx_reply")).has_value());
    // The gateway's listening connection goes away (a database restart looks the same).
    backend.sql(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity"
                               " where query = 'LISTEN trevando_signals'"));
    // The channel must report phx_error with its join_ref within 60 s.
    const auto failed = socket.takeEvent(topic, QStringLiteral("phx_error"), 60'000);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->value(QLatin1String("join_ref")).toString(), QLatin1String("1"));
    // Joined again, notices flow.
    socket.send(topic, QStringLiteral("phx_join"), joinPayload(shopA.store, token), QStringLiteral("2"),
                QStringLiteral("2"));
    ASSERT_TRUE(socket.takeEvent(topic, QStringLiteral("phx_reply")).has_value());
    const QString tag = randomUuid();
    signal(shopA, tag);
    EXPECT_TRUE(socket.takeNotice(topic, tag).has_value());
}

TEST_F(RealtimeTest, SocketsHoldingOneUsersChannelsAreCapped) {
    // Default cap: 20 sockets per user. A user no other test opens sockets for.
    const QByteArray youssef = backend.accessToken(QStringLiteral("youssef.courier@example.test"));
    // Every Socket stays alive in the vector, so the earlier connections still count toward the
    // per-user cap when the 21st joins.
    std::vector<std::unique_ptr<Socket>> sockets;
    int accepted = 0;
    for (int i = 0; i < 21; ++i) {
        sockets.push_back(
            std::make_unique<Socket>(backend, QStringLiteral("1.0.0"), backend.publishableKey()));
        ASSERT_TRUE(sockets.back()->isOpen());
        const QString topic = QStringLiteral("realtime:cap-%1").arg(i);
        // Each socket makes one join to the same store with the same user's token; 20 are accepted
        // and the 21st is refused.
        sockets.back()->send(topic, QStringLiteral("phx_join"), joinPayload(shopC.store, youssef),
                             QStringLiteral("1"));
        const auto answer = sockets.back()->takeEvent(topic, QStringLiteral("phx_reply"));
        ASSERT_TRUE(answer.has_value());
        accepted += reply(*answer).value(QLatin1String("status")).toString() == QLatin1String("ok") ? 1 : 0;
    }
    EXPECT_EQ(accepted, 20);
}

TEST_F(RealtimeTest, ConnectionsNeedAClientKey) {
    // Without a key the handshake fails; the constructor returns after the disconnect or the
    // 5-second timer.
    Socket missing(backend, QStringLiteral("1.0.0"), QByteArray());
    EXPECT_FALSE(missing.isOpen());
    // A key with the right shape that the backend does not know is refused as well.
    Socket wrong(backend, QStringLiteral("1.0.0"), "sb_publishable_" + QByteArray(32, 'z'));
    EXPECT_FALSE(wrong.isOpen());
}

} // namespace
