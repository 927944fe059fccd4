// The gateway's HTTP/1.1 layer seen from a raw socket: framing, keep-alive, limits and malformed input.
#include "backend_fixture.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <gmock/gmock.h>

namespace {

class HttpTest : public ::testing::Test {
protected:
    BackendFixture& backend = BackendFixture::instance();
    QTcpSocket socket;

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
        return received + socket.readAll();
    }
    QByteArray rpcHead(const QByteArray& function, const QByteArray& extra) const {
        return "POST /rest/v1/rpc/" + function +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend.publishableKey() +
               "\r\nContent-Profile: public\r\nContent-Type: application/json\r\n" + extra + "\r\n";
    }
};

TEST_F(HttpTest, ChunkedBodiesAreReassembled) {
    socket.write(rpcHead("gateway_probe_echo", "Transfer-Encoding: chunked\r\nConnection: close\r\n") +
                 "5\r\n{\"n\":\r\n7;ext=1\r\n 42,\"t\"\r\nA\r\n:\"chunked\"\r\n1\r\n}\r\n0\r\n\r\n");
    const QByteArray answer = readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.constData();
    EXPECT_TRUE(answer.contains("\"t\": \"chunked\"")) << answer.constData();
}

TEST_F(HttpTest, PipelinedRequestsAreAnsweredInOrderOnOneConnection) {
    const QByteArray body = R"({"upto":2})";
    const QByteArray one =
        rpcHead("gateway_probe_series", "Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body;
    socket.write(one + one + rpcHead("gateway_probe_void", "Content-Length: 0\r\nConnection: close\r\n"));
    const QByteArray answer = readAll();
    EXPECT_EQ(answer.count("HTTP/1.1 200"), 2) << answer.constData();
    EXPECT_EQ(answer.count("[1, 2]"), 2);
    EXPECT_GT(answer.lastIndexOf("HTTP/1.1 204"), answer.lastIndexOf("HTTP/1.1 200"));
    EXPECT_EQ(socket.state(), QAbstractSocket::UnconnectedState); // closed as asked
}

TEST_F(HttpTest, ExpectContinueIsHonoured) {
    const QByteArray body = R"({"upto":1})";
    socket.write(rpcHead("gateway_probe_series", "Expect: 100-continue\r\nContent-Length: " +
                                                     QByteArray::number(body.size()) + "\r\n"));
    ASSERT_TRUE(socket.waitForReadyRead(5000));
    EXPECT_EQ(socket.readAll(), "HTTP/1.1 100 Continue\r\n\r\n");
    socket.write(body);
    ASSERT_TRUE(socket.waitForReadyRead(5000));
    EXPECT_TRUE(socket.readAll().startsWith("HTTP/1.1 200"));
}

TEST_F(HttpTest, MalformedOrAmbiguousRequestsAreRefusedAndClosed) {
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
        EXPECT_EQ(connection.state(), QAbstractSocket::UnconnectedState) << c.name;
    }
    // And the gateway still serves.
    EXPECT_EQ(
        backend.request("GET", backend.url() + QStringLiteral("/functions/v1/zennara-runtime-config")).status,
        200);
}

} // namespace
