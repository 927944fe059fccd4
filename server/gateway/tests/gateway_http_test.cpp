// The gateway's HTTP/1.1 layer seen from a raw socket: framing, keep-alive, limits and malformed input.
#include "backend_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <gmock/gmock.h>
#include <memory>
#include <vector>

namespace {

// Talks to the gateway's HTTP/1.1 layer with hand-written bytes over QTcpSocket. SetUp connects a
// fresh socket to the backend's host and port. Tests write whole requests, or deliberately partial
// ones, and read until the gateway closes or goes quiet. exchange does the same on a separate
// connection, optionally bound to a chosen local address, for cases that need a new connection
// each time. The checks cover chunked bodies, pipelining, 100-continue, refusal and closing of
// malformed heads, the Host allowlist, the admin port's secret, Origin and content-type rules,
// answers sent before an unwanted body, the head deadline, and the per-address connection cap.
class HttpTest : public ::testing::Test {
protected:
    BackendFixture& backend = BackendFixture::instance();
    QTcpSocket socket;

    // A fatal failure here makes gtest skip the test body, so no test writes to a socket that
    // never connected.
    void SetUp() override {
        const QUrl url(backend.url());
        socket.connectToHost(url.host(), quint16(url.port()));
        ASSERT_TRUE(socket.waitForConnected(5000));
    }
    // Everything the gateway sends until it closes the connection or stays silent for a moment.
    QByteArray readAll(int quietMs = 1500) {
        QByteArray received;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(quietMs))
            received += socket.readAll();
        // waitForReadyRead returns false both on silence and on disconnect; the final readAll
        // collects bytes already buffered when the gateway closed the connection.
        return received + socket.readAll();
    }
    // Returns the request line and headers through the blank line, with no body; each header in
    // extra must end in CRLF because the terminating CRLF comes right after it.
    QByteArray rpcHead(const QByteArray& function, const QByteArray& extra) const {
        return "POST /rest/v1/rpc/" + function +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend.publishableKey() +
               "\r\nContent-Profile: public\r\nContent-Type: application/json\r\n" + extra + "\r\n";
    }
};

TEST_F(HttpTest, ChunkedBodiesAreReassembled) {
    // Chunk sizes are hex: 5 bytes `{"n":`, 7 bytes ` 42,"t"` (with an extension ";ext=1" that
    // must be ignored), A = 10 bytes `:"chunked"`, 1 byte `}`, then the zero-size last chunk. Put
    // together they form {"n": 42,"t":"chunked"}.
    socket.write(rpcHead("gateway_probe_echo", "Transfer-Encoding: chunked\r\nConnection: close\r\n") +
                 "5\r\n{\"n\":\r\n7;ext=1\r\n 42,\"t\"\r\nA\r\n:\"chunked\"\r\n1\r\n}\r\n0\r\n\r\n");
    const QByteArray answer = readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.constData();
    // The echo comes back with a space after the colon, so a match shows the reassembled body
    // reached the function intact.
    EXPECT_TRUE(answer.contains("\"t\": \"chunked\"")) << answer.constData();
}

TEST_F(HttpTest, PipelinedRequestsAreAnsweredInOrderOnOneConnection) {
    // This body is 10 bytes, which is the Content-Length declared for both series calls.
    const QByteArray body = R"({"upto":2})";
    const QByteArray one =
        rpcHead("gateway_probe_series", "Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body;
    // All three requests go out in one write. The third asks for Connection: close, so readAll
    // ends when the gateway closes after answering it, not after a silence.
    socket.write(one + one + rpcHead("gateway_probe_void", "Content-Length: 0\r\nConnection: close\r\n"));
    const QByteArray answer = readAll();
    // Two 200 answers each carrying [1, 2], with the 204 of the void call after the last 200, show
    // that the answers came back in request order.
    EXPECT_EQ(answer.count("HTTP/1.1 200"), 2) << answer.constData();
    EXPECT_EQ(answer.count("[1, 2]"), 2);
    EXPECT_GT(answer.lastIndexOf("HTTP/1.1 204"), answer.lastIndexOf("HTTP/1.1 200"));
    EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState); // closed as asked
}

TEST_F(HttpTest, ExpectContinueIsHonoured) {
    const QByteArray body = R"({"upto":1})";
    // Only the head is sent. The gateway must answer 100 Continue before any body arrives, or the
    // 5-second wait below fails.
    socket.write(rpcHead("gateway_probe_series", "Expect: 100-continue\r\nContent-Length: " +
                                                     QByteArray::number(body.size()) + "\r\n"));
    ASSERT_TRUE(socket.waitForReadyRead(5000));
    // The interim answer must be exactly its status line and blank line, with nothing else in the
    // same read.
    EXPECT_EQ(socket.readAll(), "HTTP/1.1 100 Continue\r\n\r\n");
    socket.write(body);
    ASSERT_TRUE(socket.waitForReadyRead(5000));
    EXPECT_TRUE(socket.readAll().startsWith("HTTP/1.1 200"));
}

TEST_F(HttpTest, MalformedOrAmbiguousRequestsAreRefusedAndClosed) {
    // The gateway closes after each refusal, so every case opens its own connection. The huge-head
    // case sends a 40 KiB header value and expects 431; the others expect 400, including a head
    // that declares both Content-Length and chunked encoding.
    const struct {
        const char* name;
        QByteArray request;
        const char* status;
    } cases[] = {
        {"garbage request line", "HELLO\r\n\r\n", "400"},
        {"absolute target", "GET http://example.test/ HTTP/1.1\r\nHost: x\r\n\r\n", "400"},
        {"folded header", "GET /health HTTP/1.1\r\nHost: x\r\n folded\r\n\r\n", "400"},
        {"length and chunked together",
         "POST /rest/v1/rpc/x HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
         "400"},
        {"negative length", "POST /rest/v1/rpc/x HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", "400"},
        {"huge head", "GET / HTTP/1.1\r\nX-Big: " + QByteArray(40 * 1024, 'a') + "\r\n\r\n", "431"},
    };
    for (const auto& c : cases) {
        QTcpSocket connection;
        const QUrl url(backend.url());
        connection.connectToHost(url.host(), quint16(url.port()));
        ASSERT_TRUE(connection.waitForConnected(5000));
        connection.write(c.request);
        QByteArray answer;
        while (connection.state() == QAbstractSocket::ConnectedState && connection.waitForReadyRead(3000))
            answer += connection.readAll();
        answer += connection.readAll();
        EXPECT_TRUE(answer.startsWith(QByteArray(QByteArray("HTTP/1.1 ") + c.status)))
            << c.name << ": " << answer.left(80).constData();
        // Besides the error status, the connection must be closed rather than kept alive for
        // another request.
        EXPECT_EQ(connection.state(), QAbstractSocket::UnconnectedState) << c.name;
    }
    // And the gateway still serves.
    EXPECT_EQ(
        backend.request("GET", backend.url() + QStringLiteral("/functions/v1/zennara-runtime-config")).status,
        200);
}

// Sends `request` on a new connection (from `from` when given) and reads until the gateway closes it or
// stays silent for `quietMs`.
QByteArray exchange(const QUrl& url, const QByteArray& request, const QHostAddress& from = {},
                    int quietMs = 3000) {
    // Binding to from before connecting sets the source address the gateway sees. A failed connect
    // returns an empty answer, which fails every startsWith check.
    QTcpSocket connection;
    if (!from.isNull())
        connection.bind(from);
    connection.connectToHost(url.host(), quint16(url.port()));
    if (!connection.waitForConnected(5000))
        return {};
    connection.write(request);
    QByteArray answer;
    while (connection.state() == QAbstractSocket::ConnectedState && connection.waitForReadyRead(quietMs))
        answer += connection.readAll();
    return answer + connection.readAll();
}

// Loopback names and literals are served with or without a port, whatever their letter case. A
// loopback prefix inside a longer name, a second port, junk after the IPv6 bracket and a missing
// Host header are all refused.
TEST_F(HttpTest, OnlyLoopbackOrConfiguredHostNamesAreServed) {
    const struct {
        QByteArray host;
        bool served;
    } cases[] = {{"127.0.0.1", true},
                 {"127.0.0.1:54321", true},
                 {"localhost", true},
                 {"LOCALHOST:80", true},
                 {"[::1]", true},
                 {"[::1]:8080", true},
                 {"attacker.example", false},
                 {"127.0.0.1.nip.io", false},
                 {"localhost:80:80", false},
                 {"[::1]x", false},
                 {"", false}};
    for (const auto& c : cases) {
        QByteArray head = "GET /functions/v1/zennara-runtime-config HTTP/1.1\r\n";
        // The empty case sends no Host header at all rather than an empty one.
        if (!c.host.isEmpty())
            head += "Host: " + c.host + "\r\n";
        const QByteArray answer = exchange(QUrl(backend.url()), head + "Connection: close\r\n\r\n");
        EXPECT_EQ(answer.startsWith("HTTP/1.1 200"), c.served)
            << c.host.constData() << ": " << answer.left(60).constData();
    }
}

TEST_F(HttpTest, TheAdminPortWantsItsSecretAndRefusesCrossSiteRequests) {
    // A plain request to the admin port succeeds, while a secret header that is wrong or empty is
    // answered with 401.
    const QString mailbox = backend.adminUrl() + QStringLiteral("/mailbox/v1/messages?limit=1");
    EXPECT_EQ(backend.request("GET", mailbox).status, 200);
    EXPECT_EQ(backend.request("GET", mailbox, {}, {{"X-Trevando-Admin-Secret", "wrong"}}).status, 401);
    EXPECT_EQ(backend.request("GET", mailbox, {}, {{"X-Trevando-Admin-Secret", ""}}).status, 401);
    // A foreign Origin is refused with 403; a loopback origin on another port is accepted.
    EXPECT_EQ(backend.request("GET", mailbox, {}, {{"Origin", "http://attacker.example"}}).status, 403);
    EXPECT_EQ(backend.request("GET", mailbox, {}, {{"Origin", "http://127.0.0.1:3000"}}).status, 200);
    const QString reset = backend.adminUrl() + QStringLiteral("/test/v1/reset");
    // The reset endpoint answers both form-encoded and text/plain bodies with 415 Unsupported
    // Media Type, even when the body is valid JSON.
    EXPECT_EQ(
        backend.request("POST", reset, "a=1", {{"Content-Type", "application/x-www-form-urlencoded"}}).status,
        415);
    EXPECT_EQ(backend.request("POST", reset, "{}", {{"Content-Type", "text/plain"}}).status, 415);
    // A page that rebinds its own name to 127.0.0.1 sends that name as Host.
    const QByteArray rebound =
        exchange(QUrl(backend.adminUrl()), "GET /mailbox/v1/messages HTTP/1.1\r\nHost: attacker.example\r\n"
                                           "X-Trevando-Admin-Secret: " +
                                               backend.adminSecret() + "\r\nConnection: close\r\n\r\n");
    // The secret is correct here, so the 421 comes from the foreign Host alone.
    EXPECT_TRUE(rebound.startsWith("HTTP/1.1 421")) << rebound.left(60).constData();
}

// Each head announces a body that is never sent. A gateway waiting for that body would stay silent
// until exchange's 3-second quiet limit and return nothing, so any 4xx answer shows the refusal
// was decided from the head. The token "a.b.c" has the form of a token but no valid content.
TEST_F(HttpTest, RequestsRefusedByTheirHeadAreAnsweredBeforeTheirBody) {
    const struct {
        const char* name;
        QByteArray head;
    } cases[] = {
        {"rpc without key", "POST /rest/v1/rpc/gateway_probe_echo HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Type: application/json\r\nContent-Length: 900000\r\n\r\n"},
        {"upload without session",
         "POST /storage/v1/object/trevando-handover-videos/a/b.png HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
             backend.publishableKey() + "\r\nContent-Type: image/png\r\nContent-Length: 40000000\r\n\r\n"},
        {"chunked upload with a forged token",
         "POST /storage/v1/object/trevando-handover-videos/a/b.png HTTP/1.1\r\nHost: 127.0.0.1\r\n"
         "Authorization: Bearer a.b.c\r\nTransfer-Encoding: chunked\r\n\r\n"},
    };
    for (const auto& c : cases) {
        // Only the head is sent: the answer must not wait for the body.
        const QByteArray answer = exchange(QUrl(backend.url()), c.head);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 4")) << c.name << ": " << answer.left(80).constData();
    }
}

// The head is over 200 bytes, so at one byte per second it would take more than 200 seconds. The
// 120-second guard stops the loop whether or not the gateway acts.
TEST_F(HttpTest, AHeadTrickledByteByByteIsCutOffAtItsDeadline) {
    // The gateway's head deadline is 10 s by default; bytes arriving every second used to keep it open.
    const QByteArray head =
        "GET /functions/v1/zennara-runtime-config HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " +
        QByteArray(200, 'a') + "\r\n\r\n";
    QElapsedTimer elapsed;
    elapsed.start();
    qsizetype sent = 0;
    while (sent < head.size() && socket.state() == QAbstractSocket::ConnectedState &&
           elapsed.elapsed() < 120'000) {
        socket.write(head.mid(sent, 1));
        socket.flush();
        ++sent;
        // Besides pacing the loop at about one byte per second, this wait returns early once the
        // gateway closes, and the state check then ends the loop.
        socket.waitForDisconnected(1000);
    }
    EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState);
    // If sent is still short of the full head, the gateway cut the connection before the head was
    // complete.
    EXPECT_LT(sent, head.size()) << "the whole head was accepted at one byte a second";
}

// 256 connections are held open from one address, so the next connection from that address exceeds
// the cap and gets 503, while a connection from the default address is still answered with 200.
// Clearing held closes them all.
TEST_F(HttpTest, ConnectionsBeyondThePerAddressCapAreRefusedWhileOthersAreServed) {
    // From an address of its own, so that other suites' connections do not count. Default cap: 256.
    const QHostAddress from(QStringLiteral("127.0.0.77"));
    const QUrl url(backend.url());
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 256; ++i) {
        auto connection = std::make_unique<QTcpSocket>();
        connection->bind(from);
        connection->connectToHost(url.host(), quint16(url.port()));
        // A fatal failure here leaves the loop early; held still destroys the sockets opened so
        // far when the test ends.
        ASSERT_TRUE(connection->waitForConnected(5000));
        held.push_back(std::move(connection));
    }
    QCoreApplication::processEvents();
    const QByteArray request = "GET /functions/v1/zennara-runtime-config HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Connection: close\r\n\r\n";
    EXPECT_TRUE(exchange(url, request, from).startsWith("HTTP/1.1 503"));
    EXPECT_TRUE(exchange(url, request).startsWith("HTTP/1.1 200")); // another address is served
    held.clear();
}

} // namespace
