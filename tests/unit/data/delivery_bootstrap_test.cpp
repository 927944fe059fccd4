/*
 * Tests the startup step that fetches runtime configuration from the built-in base URL and hands
 * the backend address and key to a client initializer. DeliveryBootstrapTest serves the
 * configuration path from a FakeHttpServer and records initialisations in FakeClient. attempt
 * builds a fresh DeliveryBootstrap for each try and reduces its result to a failure category or
 * "success". The tests cover an accepted configuration, refused answers, transport failures, a
 * time-out, oversized bodies and a failing initializer. Each checks that the initializer is called
 * only once a configuration has been accepted.
 */
#include "backend/backend_error.h"
#include "backend/http_client.h"
#include "backend/secret_store.h"
#include "data/delivery_bootstrap.h"
#include "domain/startup/delivery_startup_diagnostics.h"
#include "fake_http_server.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace backend_test;
using namespace std::chrono_literals;

namespace {

constexpr QByteArrayView configPath = "/functions/v1/zennara-runtime-config";

// Records each initialisation; throws what it is told to.
class FakeClient : public DeliveryClientInitializer {
public:
    // The call is recorded before the failure is thrown, so calls also counts initialisations that
    // failed.
    QCoro::Task<> initialize(QUrl url, QString key) override {
        calls.append({url, key});
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }

    QList<std::pair<QUrl, QString>> calls;
    std::exception_ptr failure;
};

// The body's backend address is url plus a trailing '/'; the accepted test expects the client to
// receive server.url() without that slash.
QByteArray configBody(const QUrl& url, const QByteArray& key = "sb_publishable_0123456789abcdef") {
    return R"({"config":{"SUPABASE_URL":")" + url.toString().toUtf8() + R"(/","SUPABASE_PUBLISHABLE_KEY":")" +
           key + R"("}})";
}

class DeliveryBootstrapTest : public ::testing::Test {
protected:
    QString baseUrl() const { return server.url().toString(); }

    // The category of the attempt's failure, or "success".
    std::string attempt(std::chrono::milliseconds limit = 10s) {
        DeliveryBootstrap bootstrap(baseUrl(), http, client, limit);
        const Outcome<DeliveryStartupFailurePtr> outcome = run(bootstrap.initialize());
        const DeliveryStartupFailurePtr failure = valueOf(outcome);
        return failure ? DeliveryStartupDiagnostics::category(*failure).toStdString() : "success";
    }

    FakeHttpServer server;
    HttpClient http;
    FakeClient client;
};

} // namespace

TEST_F(DeliveryBootstrapTest, AcceptedConfigurationInitialisesTheClientWithTheBuiltInUrl) {
    server.reply("GET", configPath.toByteArray(), 200, configBody(server.url()));
    EXPECT_EQ(attempt(), "success");
    ASSERT_EQ(client.calls.size(), 1);
    // The address from the configuration must equal the server's own, trailing slash aside, and
    // the key must pass through unchanged.
    EXPECT_EQ(client.calls[0].first, server.url());
    EXPECT_EQ(client.calls[0].second, u"sb_publishable_0123456789abcdef");

    // A plain GET: no key, no session, no header of the program's own.
    ASSERT_EQ(server.requests().size(), 1);
    const FakeRequest& request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_FALSE(request.hasHeader("apikey"));
    EXPECT_FALSE(request.hasHeader("authorization"));
    EXPECT_FALSE(request.hasHeader("cookie"));
}

TEST_F(DeliveryBootstrapTest, RefusedAnswersEndTheAttemptWithoutTouchingTheClient) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        const char* expected;
    };
    const Case cases[] = {
        {"server error", 500, configBody(server.url()), "runtime_http"},
        {"no content", 204, {}, "runtime_http"},
        {"redirect is not followed", 302, {}, "runtime_http"},
        {"another backend", 200, configBody(QUrl(u"https://elsewhere.test"_s)), "runtime_invalid"},
        {"service key", 200,
         configBody(server.url(), "eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoic2VydmljZV9yb2xlIn0.c2ln"),
         "runtime_invalid"},
        {"HTML page", 200, "<html><body>Bad gateway</body></html>", "runtime_format"},
        {"array", 200, "[1,2]", "initialization_other"},
    };
    for (const Case& c : cases) {
        server.reply("GET", configPath.toByteArray(), c.status, c.body,
                     c.status == 302 ? QList<HttpHeader>{{"Location", server.url().toString().toUtf8()}}
                                     : QList<HttpHeader>{});
        // Each case replaces the route of the one before, so one server serves all seven in turn.
        EXPECT_EQ(attempt(), c.expected) << c.name;
    }
    // Across all seven refused answers the initializer was never called.
    EXPECT_TRUE(client.calls.isEmpty());
}

TEST_F(DeliveryBootstrapTest, TransportFailures) {
    // The server accepts the request and closes the connection without an answer.
    server.route("GET", configPath.toByteArray(),
                 [](const FakeRequest&, QTcpSocket* socket) { socket->disconnectFromHost(); });
    EXPECT_EQ(attempt(), "network_client");

    // Nobody listens on the port any more.
    const QString closedUrl = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return u"http://127.0.0.1:%1"_s.arg(probe.serverPort());
    }();
    DeliveryBootstrap refused(closedUrl, http, client);
    const DeliveryStartupFailurePtr failure = valueOf(run(refused.initialize()));
    ASSERT_TRUE(failure);
    EXPECT_EQ(DeliveryStartupDiagnostics::category(*failure), u"network_client");
    EXPECT_TRUE(client.calls.isEmpty());
}

TEST_F(DeliveryBootstrapTest, SlowServerEndsInATimeOutAndItsLateAnswerIsIgnored) {
    // QPointer turns null if the socket is destroyed, so the late answer below is written only to
    // a socket that still exists.
    QPointer<QTcpSocket> stalled;
    server.route("GET", configPath.toByteArray(),
                 [&](const FakeRequest&, QTcpSocket* socket) { stalled = socket; });
    // The handler keeps the socket without answering, so only the 300 ms limit can end the
    // attempt.
    EXPECT_EQ(attempt(300ms), "network_timeout");
    if (stalled)
        respond(stalled, 200, configBody(server.url()));
    // Spinning gives the late answer time to arrive; the initializer must still not be called.
    spinFor(100);
    EXPECT_TRUE(client.calls.isEmpty());
}

TEST_F(DeliveryBootstrapTest, HugeBodyIsCutShort) {
    // Announces 100 MB and streams until the client hangs up.
    server.route("GET", configPath.toByteArray(), [](const FakeRequest&, QTcpSocket* socket) {
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 104857600\r\n\r\n");
        auto pump = [socket] {
            // Writes 64 KiB more only while connected and with less than 1 MiB queued;
            // bytesWritten calls it again, so the stream goes on until the client hangs up.
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < (1 << 20))
                socket->write(QByteArray(64 * 1024, ' '));
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        pump();
    });
    EXPECT_EQ(attempt(), "runtime_format");
    EXPECT_TRUE(client.calls.isEmpty());

    // Also without a declared length.
    server.route("GET", configPath.toByteArray(), [](const FakeRequest&, QTcpSocket* socket) {
        // No Content-Length and Connection: close: the body ends only when the connection closes,
        // so only a limit on the client side can stop the read.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
        auto pump = [socket] {
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < (1 << 20))
                socket->write(QByteArray(64 * 1024, '['));
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        pump();
    });
    EXPECT_EQ(attempt(), "runtime_format");
}

TEST_F(DeliveryBootstrapTest, ClientInitialisationFailureEndsTheAttempt) {
    server.reply("GET", configPath.toByteArray(), 200, configBody(server.url()));
    // Each initializer exception maps to its own category: a network error, a secret store error
    // and any other exception.
    client.failure = std::make_exception_ptr(NetworkError(QNetworkReply::ConnectionRefusedError));
    EXPECT_EQ(attempt(), "network_client");
    client.failure = std::make_exception_ptr(SecretStoreError(u"locked"_s));
    EXPECT_EQ(attempt(), "platform_storage");
    client.failure = std::make_exception_ptr(std::invalid_argument("unusable backend address or key"));
    EXPECT_EQ(attempt(), "initialization_other");
    // Three calls: the configuration was accepted each time, and the client was reached before it
    // failed.
    EXPECT_EQ(client.calls.size(), 3);
}
