/*
 * Checks HttpClient::send against a local FakeHttpServer. It covers what an answer carries
 * whatever its status, what goes out on the wire, redirects, total, head and body deadlines, the
 * body size cap, streaming to a body sink, transport failures, and destruction with requests in
 * flight. requestTo builds each request from the server's base URL, a path and a total timeout.
 * trickle gives the deadline tests a body that keeps arriving but never finishes.
 */
#include "backend/backend_error.h"
#include "backend/http_client.h"
#include "fake_http_server.h"

#include <QElapsedTimer>
#include <QPointer>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// An absolute path replaces the base URL's path. Unless a test passes another, the total deadline
// is 5 s.
HttpRequest requestTo(const QUrl& base, const QString& path, std::chrono::milliseconds timeout = 5s) {
    HttpRequest request;
    request.url = base.resolved(QUrl(path));
    request.timeout = timeout;
    return request;
}

// Writes the head and the first bytes of a body announced as 1000 bytes, then one byte every 50 ms
// forever: a connection that is never idle long enough for an inactivity limit.
void trickle(QTcpSocket* socket) {
    // 1000 bytes are announced but only 5 are sent, then one every 50 ms. Finishing would take
    // about 50 s, far beyond the 300 or 400 ms deadlines used here.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000\r\n\r\nstart");
    // Parented to the socket, so the timer stops when the connection goes away.
    auto* timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
    timer->start(50);
}

} // namespace

TEST(HttpClientTest, AnswersCarryStatusHeadersAndBodyWhateverTheStatus) {
    FakeHttpServer server;
    server.reply("GET", "/ok", 200, R"({"a":1})", {{"X-Thing", "yes"}});
    server.route("GET", "/html", [](const FakeRequest&, QTcpSocket* socket) {
        respond(socket, 503, "<html>down</html>", {}, "text/html; charset=utf-8");
    });
    HttpClient client;

    // A 503 is still a value rather than an error, so callers read the status themselves.
    const HttpResponse ok = valueOf(run(client.send(requestTo(server.url(), u"/ok"_s))));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, R"({"a":1})");
    // Header lookup ignores case: "X-Thing" was sent and "x-thing" is read.
    EXPECT_EQ(ok.header("x-thing"), "yes");
    EXPECT_EQ(ok.mediaType(), "application/json");

    const HttpResponse down = valueOf(run(client.send(requestTo(server.url(), u"/html"_s))));
    EXPECT_EQ(down.status, 503);
    EXPECT_EQ(down.body, "<html>down</html>");
    // The charset parameter is dropped from the media type.
    EXPECT_EQ(down.mediaType(), "text/html");
}

TEST(HttpClientTest, SendsMethodHeadersAndBodyAndNoCookies) {
    FakeHttpServer server;
    server.route("POST", "/echo", [](const FakeRequest&, QTcpSocket* socket) {
        respond(socket, 200, "{}", {{"Set-Cookie", "session=abc"}});
    });
    HttpClient client;
    // Sending twice means a cookie kept from the first answer would show up on the second request.
    for (int i = 0; i < 2; ++i) {
        HttpRequest request = requestTo(server.url(), u"/echo"_s);
        request.method = "POST";
        request.body = R"({"p":1})";
        request.header("Content-Type", "application/json").header("apikey", "k");
        valueOf(run(client.send(request)));
    }
    ASSERT_EQ(server.requests().size(), 2);
    const FakeRequest& second = server.requests()[1];
    EXPECT_EQ(second.method, "POST");
    EXPECT_EQ(second.body, R"({"p":1})");
    EXPECT_EQ(second.header("apikey"), "k");
    EXPECT_FALSE(second.hasHeader("cookie"));
}

TEST(HttpClientTest, RedirectIsReturnedNotFollowed) {
    FakeHttpServer server;
    server.reply("GET", "/moved", 302, "", {{"Location", "/elsewhere"}});
    server.reply("GET", "/elsewhere", 200, "followed");
    HttpClient client;

    // A 302 comes back as the answer, and /elsewhere is never requested.
    const HttpResponse response = valueOf(run(client.send(requestTo(server.url(), u"/moved"_s))));

    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.header("location"), "/elsewhere");
    EXPECT_TRUE(server.requestsTo("/elsewhere").isEmpty());
}

TEST(HttpClientTest, TotalDeadlineCoversAStalledOrTricklingServer) {
    FakeHttpServer server;
    server.route("GET", "/silent", [](const FakeRequest&, QTcpSocket*) {});
    server.route("GET", "/trickle", [](const FakeRequest&, QTcpSocket* socket) { trickle(socket); });
    HttpClient client;

    for (const QString& path : {u"/silent"_s, u"/trickle"_s}) {
        SCOPED_TRACE(path.toStdString());
        QElapsedTimer clock;
        clock.start();
        const auto outcome = run(client.send(requestTo(server.url(), path, 400ms)));
        EXPECT_TRUE(errorAs<TimeoutError>(outcome));
        // Well under 5 s, so the 400 ms limit is what ended both the silent and the trickling
        // request.
        EXPECT_LT(clock.elapsed(), 5000);
    }
}

TEST(HttpClientTest, BodyCapAbortsDeclaredAndStreamedBodies) {
    FakeHttpServer server;
    server.reply("GET", "/declared", 200, QByteArray(2000, 'a'));
    server.route("GET", "/chunked", [](const FakeRequest&, QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        for (int i = 0; i < 4; ++i) {
            // Four chunks of 0x200 (512) bytes give 2048 bytes, with no length declared up front.
            socket->write("200\r\n" + QByteArray(0x200, 'b') + "\r\n");
        }
        socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
    });
    server.reply("GET", "/small", 200, QByteArray(1000, 'c'));
    HttpClient client;

    for (const QString& path : {u"/declared"_s, u"/chunked"_s}) {
        SCOPED_TRACE(path.toStdString());
        HttpRequest request = requestTo(server.url(), path);
        // The declared 2000 bytes and the streamed 2048 both exceed 1000 and fail with the limit
        // reported.
        request.maxBodyBytes = 1000;
        const auto error = errorAs<BodyTooLargeError>(run(client.send(request)));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->limit(), 1000);
    }
    HttpRequest exact = requestTo(server.url(), u"/small"_s);
    exact.maxBodyBytes = 1000;
    // A body of exactly the cap is allowed.
    EXPECT_EQ(valueOf(run(client.send(exact))).body.size(), 1000);
}

TEST(HttpClientTest, ABodySinkReceivesSuccessfulBodiesAsTheyArriveAndCanStopThem) {
    FakeHttpServer server;
    server.route("GET", "/chunked", [](const FakeRequest&, QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        for (char c : {'a', 'b', 'c', 'd'})
            socket->write("200\r\n" + QByteArray(0x200, c) + "\r\n");
        socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
    });
    server.reply("GET", "/missing", 404, "absent");
    HttpClient client;

    QByteArray received;
    HttpRequest request = requestTo(server.url(), u"/chunked"_s);
    request.bodySink = [&received](QByteArrayView piece) {
        received.append(piece);
        return true;
    };
    const HttpResponse response = valueOf(run(client.send(request)));
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.body.isEmpty()) << "handed over, not kept";
    // The sink gets all 2048 bytes, in order.
    EXPECT_EQ(received, QByteArray(0x200, 'a') + QByteArray(0x200, 'b') + QByteArray(0x200, 'c') +
                            QByteArray(0x200, 'd'));

    // The cap still counts what went to the sink; a sink that refuses stops the transfer.
    request.maxBodyBytes = 1000;
    EXPECT_TRUE(errorAs<BodyTooLargeError>(run(client.send(request))));
    HttpRequest refusing = requestTo(server.url(), u"/chunked"_s);
    refusing.bodySink = [](QByteArrayView) { return false; };
    // A sink that returns false ends the transfer as a NetworkError.
    EXPECT_TRUE(errorAs<NetworkError>(run(client.send(refusing))));

    // An error answer keeps its body: it is no download.
    HttpRequest missing = requestTo(server.url(), u"/missing"_s);
    missing.bodySink = [](QByteArrayView) { return true; };
    EXPECT_EQ(valueOf(run(client.send(missing))).body, "absent");
}

TEST(HttpClientTest, TransportFailuresAreNetworkErrors) {
    FakeHttpServer server;
    server.route("GET", "/truncated", [](const FakeRequest&, QTcpSocket* socket) {
        // 100 bytes are announced but only 11 are sent before the connection closes.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part");
        socket->disconnectFromHost();
    });
    server.route("GET", "/hangup", [](const FakeRequest&, QTcpSocket* socket) { socket->abort(); });
    HttpClient client;

    for (const QString& path : {u"/truncated"_s, u"/hangup"_s}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(errorAs<NetworkError>(run(client.send(requestTo(server.url(), path)))));
    }

    QTcpServer closed;
    // Takes a free port and closes it again, so connecting there is refused.
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    const auto refused =
        errorAs<NetworkError>(run(client.send(requestTo(QUrl(u"http://127.0.0.1:%1"_s.arg(port)), u"/"_s))));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), QNetworkReply::ConnectionRefusedError);
}

TEST(HttpClientTest, DestroyingTheClientEndsRequestsInFlight) {
    FakeHttpServer server;
    server.route("GET", "/silent", [](const FakeRequest&, QTcpSocket*) {});
    // Heap-allocated so it can be deleted while its request is in flight.
    auto* client = new HttpClient;

    // With a 60 s deadline, only destroying the client can end this within the 2 s wait below.
    auto outcome = start(client->send(requestTo(server.url(), u"/silent"_s, 60s)));
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
    delete client;

    ASSERT_TRUE(spinUntil([&] { return outcome->done; }, 2000));
    EXPECT_TRUE(errorAs<NetworkError>(*outcome));
}

TEST(HttpClientTest, HeadAndBodyDeadlinesAreSeparateAndTheHeadIsReportedFirst) {
    FakeHttpServer server;
    server.route("GET", "/silent", [](const FakeRequest&, QTcpSocket*) {});
    server.route("GET", "/trickle", [](const FakeRequest&, QTcpSocket* socket) { trickle(socket); });
    server.route("GET", "/refused", [](const FakeRequest&, QTcpSocket* socket) {
        // Announces a 100000-byte body against a 1000-byte cap and sends one byte of it.
        socket->write("HTTP/1.1 429 Too Many Requests\r\nContent-Length: 100000\r\n\r\n{");
    });
    HttpClient client;

    // No head in time: a timeout, with no status seen.
    std::optional<int> seen;
    HttpRequest silent = requestTo(server.url(), u"/silent"_s, 30s);
    // The total deadline is 30 s, so a timeout here comes from the 300 ms head limit.
    silent.headTimeout = 300ms;
    silent.onHead = [&](int status) { seen = status; };
    EXPECT_TRUE(errorAs<TimeoutError>(run(client.send(silent))));
    // onHead never ran because no status line arrived.
    EXPECT_FALSE(seen);

    // A head in time and then a body that never ends: the body's own deadline ends it, status seen.
    HttpRequest trickling = requestTo(server.url(), u"/trickle"_s, 30s);
    trickling.headTimeout = 5s;
    // The head arrives within 5 s, so only the 300 ms body limit can end the trickle.
    trickling.bodyTimeout = 300ms;
    trickling.onHead = [&](int status) { seen = status; };
    EXPECT_TRUE(errorAs<TimeoutError>(run(client.send(trickling))));
    EXPECT_EQ(seen, 200);

    // A refusal whose body is too large: the status still reaches the caller.
    seen.reset();
    HttpRequest refused = requestTo(server.url(), u"/refused"_s, 30s);
    refused.maxBodyBytes = 1000;
    refused.onHead = [&](int status) { seen = status; };
    EXPECT_TRUE(errorAs<BodyTooLargeError>(run(client.send(refused))));
    // onHead reported 429 before the oversized body made the call fail.
    EXPECT_EQ(seen, 429);
}
