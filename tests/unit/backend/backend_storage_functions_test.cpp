/*
 * Tests the storage and edge-function clients of BackendClient against a FakeHttpServer. The
 * Backend fixture routes the token endpoint and initializes the client with the server URL and a
 * key. After signIn, requests carry "Bearer access-1". Each test registers a route or a canned
 * reply for a path, runs one client call through run with valueOf or errorAs, then inspects the
 * recorded requests.
 */
#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "fake_http_server.h"

#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Sent as the apikey header; FunctionsClientTest checks it never appears as a Bearer token.
const QString kKey = u"sb_publishable_abcdefghijklmnopqrstuvwxyz012345"_s;
const QString kBucket = u"trevando-handover-videos"_s;
const QString kPath = u"w-1/d-1/3f2b8c1e-9a4d-4e7f-b2c6-0d1e2f3a4b5c.mp4"_s;

struct Backend {
    FakeHttpServer server;
    HttpClient http;
    BackendClient client{&http};

    explicit Backend(const QString& key = kKey) {
        // Every sign-in or refresh gets access-1 until a test replaces this route.
        server.route("POST", "/auth/v1/token", [](const FakeRequest&, QTcpSocket* socket) {
            respond(
                socket, 200,
                R"({"access_token":"access-1","refresh_token":"r","expires_in":3600,"user":{"id":"u-1"}})");
        });
        // Initialization must succeed before any test call is made.
        succeeded(run(client.initialize(server.url(), key)));
    }
    void signIn() { valueOf(run(client.auth().signInWithPassword(u"ada@example.com"_s, u"pw"_s))); }
};

} // namespace

// Two requests are recorded: the sign-in at index 0 and the upload at index 1. The upload must
// carry the raw bytes, the given type, a one-hour cache, upsert off, the session token and the
// key.
TEST(StorageClientTest, UploadSendsTheBytesWithTypeCacheAndNoOverwrite) {
    Backend b;
    b.server.reply("POST", "/storage/v1/object/" + kBucket.toUtf8() + '/' + kPath.toUtf8(), 200,
                   R"({"Key":"trevando-handover-videos/w-1/d-1/x.mp4","Id":"id-1"})");
    b.signIn();
    const QByteArray bytes(2048, 'v');

    const QString key = valueOf(run(b.client.storage().upload(kBucket, kPath, bytes, u"video/mp4"_s)));

    EXPECT_EQ(key, u"trevando-handover-videos/w-1/d-1/x.mp4"_s);
    ASSERT_EQ(b.server.requests().size(), 2);
    const FakeRequest& upload = b.server.requests()[1];
    EXPECT_EQ(upload.body, bytes);
    EXPECT_EQ(upload.header("content-type"), "video/mp4");
    EXPECT_EQ(upload.header("cache-control"), "max-age=3600");
    EXPECT_EQ(upload.header("x-upsert"), "false");
    EXPECT_EQ(upload.header("authorization"), "Bearer access-1");
    EXPECT_EQ(upload.header("apikey"), kKey.toUtf8());
}

// Storage answers refusals with HTTP 400 and puts the real status in the body's statusCode string.
// The error takes its status from there, but an old-style "Duplicate" reply with statusCode 400
// must map to 409. A body that is not JSON keeps the transport status 500, and a missing code
// gives an empty code.
TEST(StorageClientTest, RefusalsCarryTheStatusTheServiceMeant) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString code;
        int meant;
    };
    const QList<Case> cases = {
        {"duplicate", 400,
         R"({"statusCode":"409","code":"ResourceAlreadyExists","error":"Duplicate","message":"The resource already exists"})",
         u"ResourceAlreadyExists"_s, 409},
        {"old duplicate", 400,
         R"({"statusCode":"400","error":"Duplicate","message":"The resource already exists"})", QString(),
         409},
        {"denied", 400,
         R"({"statusCode":"403","code":"AccessDenied","error":"Unauthorized","message":"rls"})",
         u"AccessDenied"_s, 403},
        {"html", 500, "<html>", QString(), 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Backend b;
        b.server.reply("POST", "/storage/v1/object/" + kBucket.toUtf8() + '/' + kPath.toUtf8(), c.status,
                       c.body);

        const auto error =
            errorAs<BackendError>(run(b.client.storage().upload(kBucket, kPath, "bytes", u"video/mp4"_s)));

        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->httpStatus(), c.meant);
    }
}

// The request must ask for a 600 s link. The relative signedURL "/object/sign/…" must become the
// server URL plus "/storage/v1/object/sign/…".
TEST(StorageClientTest, SignedLinkIsAFullUrlOnTheBackendHost) {
    Backend b;
    b.server.route(
        "POST", "/storage/v1/object/sign/" + kBucket.toUtf8() + '/' + kPath.toUtf8(),
        [](const FakeRequest& request, QTcpSocket* socket) {
            EXPECT_EQ(request.json().value("expiresIn"_L1).toInt(), 600);
            respond(
                socket, 200,
                R"({"signedURL":"/object/sign/trevando-handover-videos/w-1/d-1/x.mp4?token=abc.def.ghi"})");
        });
    b.signIn();

    const QUrl url = valueOf(run(b.client.storage().createSignedUrl(kBucket, kPath)));

    EXPECT_EQ(url.toString(),
              b.server.url().toString() +
                  u"/storage/v1/object/sign/trevando-handover-videos/w-1/d-1/x.mp4?token=abc.def.ghi"_s);
}

// A link on another host, a missing signedURL and a body that is not JSON must each give a
// BackendError.
TEST(StorageClientTest, SignedLinkElsewhereOrMissingIsRefused) {
    for (const QByteArray& body : {QByteArray(R"({"signedURL":"https://evil.example/x"})"), QByteArray("{}"),
                                   QByteArray("not json")}) {
        SCOPED_TRACE(body.toStdString());
        Backend b;
        b.server.reply("POST", "/storage/v1/object/sign/" + kBucket.toUtf8() + '/' + kPath.toUtf8(), 200,
                       body);

        EXPECT_TRUE(errorAs<BackendError>(run(b.client.storage().createSignedUrl(kBucket, kPath))));
    }
}

// Each of these paths (a parent step, a leading slash, an empty segment, a dot segment, a newline)
// must fail with invalid_argument before any request goes out. objectPath percent-encodes a space
// but keeps slashes.
TEST(StorageClientTest, PathsThatLeaveTheBucketAreRefused) {
    Backend b;
    for (const QString& path : {u"../other/x.mp4"_s, u"/abs.mp4"_s, u"w//x.mp4"_s, u"w/./x"_s, u"a\nb"_s}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(errorAs<std::invalid_argument>(
            run(b.client.storage().upload(kBucket, path, "x", u"video/mp4"_s))));
    }
    EXPECT_EQ(StorageClient::objectPath(kBucket, u"w/a b.mp4"_s), kBucket + u"/w/a%20b.mp4"_s);
    EXPECT_TRUE(b.server.requests().isEmpty());
}

// invoke sends the session token and a JSON body. mediaType holds the content type without
// parameters.
TEST(FunctionsClientTest, InvokeSendsTheSessionAndDecodesTheAnswer) {
    Backend b;
    b.server.reply("POST", "/functions/v1/pendrix-limited-invitation", 200,
                   R"({"accepted":true,"send_id":"s"})");
    b.signIn();

    const FunctionResponse response = valueOf(run(b.client.functions().invoke(
        u"pendrix-limited-invitation"_s, {{u"kind"_s, u"invite"_s}, {u"purpose"_s, u"invitation"_s}})));

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.mediaType, "application/json");
    EXPECT_TRUE(response.data.toObject().value("accepted"_L1).toBool());
    const FakeRequest request = b.server.requestsTo("/functions/v1/pendrix-limited-invitation").value(0);
    EXPECT_EQ(request.header("authorization"), "Bearer access-1");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.json().value("kind"_L1).toString(), u"invite"_s);
}

// Every HTTP status, 403 included, yields a FunctionResponse, not an error. data is decoded by
// content type: JSON becomes an object, text becomes a string with the charset ignored, and broken
// JSON or binary gives Undefined. body always keeps the raw bytes.
TEST(FunctionsClientTest, AnyStatusIsAnAnswerAndBodiesAreDecodedByType) {
    struct Case {
        const char* name;
        int status;
        QByteArray contentType;
        QByteArray body;
        QJsonValue data;
    };
    const QList<Case> cases = {
        {"json error", 403, "application/json", R"({"error":"forbidden"})",
         QJsonObject{{u"error"_s, u"forbidden"_s}}},
        {"text", 200, "text/plain; charset=utf-8", "merci", u"merci"_s},
        {"broken json", 200, "application/json", "{oops", QJsonValue::Undefined},
        {"binary", 200, "application/octet-stream", "\x01\x02", QJsonValue::Undefined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Backend b;
        b.server.route("POST", "/functions/v1/fn", [&c](const FakeRequest&, QTcpSocket* socket) {
            respond(socket, c.status, c.body, {}, c.contentType);
        });

        const FunctionResponse response = valueOf(run(b.client.functions().invoke(u"fn"_s, {})));

        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.data, c.data);
        EXPECT_EQ(response.body, c.body);
    }
}

// No sign-in here, so the request carries only the apikey. Even a 401 reply comes back as a value.
TEST(FunctionsClientTest, PublishableKeyIsNeverSentAsBearerToFunctions) {
    Backend b;
    b.server.reply("POST", "/functions/v1/fn", 401,
                   R"({"code":401,"message":"Missing authorization header"})");

    valueOf(run(b.client.functions().invoke(u"fn"_s, {})));

    const FakeRequest request = b.server.requestsTo("/functions/v1/fn").value(0);
    EXPECT_FALSE(request.hasHeader("authorization"));
    EXPECT_EQ(request.header("apikey"), kKey.toUtf8());
}

// get sends neither an authorization header nor the apikey, even with a session; 12 s is the
// timeout passed.
TEST(FunctionsClientTest, GetCarriesNoCredentials) {
    Backend b;
    b.server.reply("GET", "/functions/v1/zennara-runtime-config", 200, R"({"config":{}})");
    b.signIn();

    const FunctionResponse response =
        valueOf(run(b.client.functions().get(u"zennara-runtime-config"_s, 12s)));

    EXPECT_EQ(response.status, 200);
    const FakeRequest request = b.server.requestsTo("/functions/v1/zennara-runtime-config").value(0);
    EXPECT_FALSE(request.hasHeader("authorization"));
    EXPECT_FALSE(request.hasHeader("apikey"));
}

// The first upload is refused with 401. The client must refresh the session, then upload again
// with the new token, reading the file a second time so both bodies are whole and carry a
// content-length.
TEST(StorageClientTest, FileUploadStreamsTheFileAndReadsItAgainForTheRetryAfterARefreshedSession) {
    Backend b;
    int uploads = 0;
    b.server.route("POST", "/storage/v1/object/" + kBucket.toUtf8() + '/' + kPath.toUtf8(),
                   [&uploads](const FakeRequest&, QTcpSocket* socket) {
                       if (++uploads == 1)
                           respond(socket, 401,
                                   R"({"statusCode":"401","error":"Unauthorized","message":"jwt"})");
                       else
                           respond(socket, 200, R"({"Key":"trevando-handover-videos/w-1/d-1/x.mp4"})");
                   });
    b.signIn();
    // From now on each token is a new one, so the refresh after the refusal gives a session to retry with.
    int issued = 1;
    b.server.route("POST", "/auth/v1/token", [&issued](const FakeRequest&, QTcpSocket* socket) {
        respond(socket, 200,
                QByteArray(R"({"access_token":"access-)") + QByteArray::number(++issued) +
                    R"(","refresh_token":"r","expires_in":3600,"user":{"id":"u-1"}})");
    });
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    QByteArray bytes(300 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    file.write(bytes);
    file.close();

    valueOf(run(b.client.storage().uploadFile(kBucket, kPath, file.fileName(), u"video/mp4"_s)));

    QList<FakeRequest> sent;
    for (const FakeRequest& request : b.server.requests())
        if (request.path().startsWith("/storage/"))
            sent << request;
    ASSERT_EQ(sent.size(), 2);
    for (const FakeRequest& upload : sent) {
        EXPECT_EQ(upload.body, bytes);
        EXPECT_EQ(upload.header("content-length"), QByteArray::number(bytes.size()));
        EXPECT_EQ(upload.header("content-type"), "video/mp4");
        EXPECT_EQ(upload.header("x-upsert"), "false");
    }
    EXPECT_EQ(sent[1].header("authorization"), "Bearer access-2");
}

// A file that cannot be opened gives a NetworkError, and the request count stays where it was.
TEST(StorageClientTest, FileThatCannotBeOpenedFailsBeforeAnythingIsSent) {
    Backend b;
    b.signIn();
    const qsizetype before = b.server.requests().size();
    errorAs<NetworkError>(
        run(b.client.storage().uploadFile(kBucket, kPath, u"/nonexistent/remise.mp4"_s, u"video/mp4"_s)));
    EXPECT_EQ(b.server.requests().size(), before);
}

// The deadline is 5 minutes plus one per started 4 MiB. For example, 50 MiB is 12.5 blocks, so 13
// started blocks give 18 minutes; exactly 4 MiB gives 6, and one byte more gives 7.
TEST(StorageClientTest, UploadDeadlineGrowsByAMinutePerStartedFourMebibytes) {
    const struct {
        qint64 bytes;
        int minutes;
    } cases[] = {{0, 5}, {1024, 6}, {4 * 1024 * 1024, 6}, {4 * 1024 * 1024 + 1, 7}, {50 * 1024 * 1024, 18}};
    for (const auto& c : cases)
        EXPECT_EQ(StorageClient::uploadTimeoutFor(c.bytes), std::chrono::minutes(c.minutes)) << c.bytes;
}
