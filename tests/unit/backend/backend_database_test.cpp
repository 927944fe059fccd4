/*
 * Checks BackendClient: its initialisation rules, how rpc() posts to /rest/v1/rpc/<name> with the
 * schema in the content-profile header, how answers and refusals are turned into values or
 * BackendError, and the interplay with auth. That interplay covers which token a call carries, the
 * single refresh-and-retry after a 401, and caller deadlines that also bound a refresh. Most tests
 * use Backend, which serves numbered sessions from its token route and initialises the client in
 * its constructor, so a test starts initialised and signed out and calls signIn() only when it
 * needs a session.
 */
#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "backend/memory_secret_store.h"
#include "fake_http_server.h"

#include <QDateTime>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Before sign-in it is both the apikey and the bearer token. After sign-in it stays the apikey
// only.
const QString kKey = u"sb_publishable_abcdefghijklmnopqrstuvwxyz012345"_s;

// Carries expires_in but no expires_at, unlike sessions that tests build to look expired.
QByteArray sessionBody(int n) {
    const QJsonObject user{{u"id"_s, u"u-1"_s}, {u"email"_s, u"ada@example.com"_s}};
    return QJsonDocument(QJsonObject{{u"access_token"_s, u"access-%1"_s.arg(n)},
                                     {u"refresh_token"_s, u"refresh-%1"_s.arg(n)},
                                     {u"expires_in"_s, 3600},
                                     {u"token_type"_s, u"bearer"_s},
                                     {u"user"_s, user}})
        .toJson(QJsonDocument::Compact);
}

// A backend whose auth service hands out numbered sessions, and a client initialised on it.
struct Backend {
    FakeHttpServer server;
    HttpClient http;
    // Built with default options. Declared after the server and the HttpClient, so it is destroyed
    // before them.
    BackendClient client{&http};
    // The token route's hit count: sign-in plus each refresh, which tests use to count refreshes.
    int issued = 0;

    Backend() {
        server.route("POST", "/auth/v1/token", [this](const FakeRequest&, QTcpSocket* socket) {
            // Pre-increment, so the first session handed out is "access-1".
            respond(socket, 200, sessionBody(++issued));
        });
        succeeded(run(client.initialize(server.url(), kKey)));
    }
    void signIn() { valueOf(run(client.auth().signInWithPassword(u"ada@example.com"_s, u"pw"_s))); }
};

} // namespace

TEST(DatabaseClientTest, CallsTheFunctionInItsSchemaWithTheKeyBeforeSignIn) {
    Backend b;
    b.server.reply("POST", "/rest/v1/rpc/trevando_feed_v2", 200, R"([{"id":1},{"id":2}])");

    // The third argument chooses the schema, which travels in content-profile, and the arguments
    // become the JSON body.
    const QJsonValue value =
        valueOf(run(b.client.rpc(u"trevando_feed_v2"_s, {{u"w"_s, u"w-1"_s}}, u"ardisto"_s)));

    EXPECT_EQ(value.toArray().size(), 2);
    const FakeRequest request = b.server.requestsTo("/rest/v1/rpc/trevando_feed_v2").value(0);
    EXPECT_EQ(request.header("apikey"), kKey.toUtf8());
    EXPECT_EQ(request.header("authorization"), "Bearer " + kKey.toUtf8());
    EXPECT_EQ(request.header("content-profile"), "ardisto");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.json(), (QJsonObject{{u"w"_s, u"w-1"_s}}));
}

TEST(DatabaseClientTest, AfterSignInEveryCallCarriesTheSession) {
    Backend b;
    // No schema is given below, so the call goes to "public".
    b.server.reply("POST", "/rest/v1/rpc/member_password_creation_guard_v1", 200, R"({"is_member":true})");
    b.signIn();

    valueOf(run(b.client.rpc(u"member_password_creation_guard_v1"_s, {{u"p_email"_s, u"a@b.fr"_s}})));

    const FakeRequest request =
        b.server.requestsTo("/rest/v1/rpc/member_password_creation_guard_v1").value(0);
    EXPECT_EQ(request.header("authorization"), "Bearer access-1");
    EXPECT_EQ(request.header("apikey"), kKey.toUtf8());
    EXPECT_EQ(request.header("content-profile"), "public");
}

// parseValue turns any JSON body into a value, and a 204 with an empty body becomes Null.
TEST(DatabaseClientTest, SuccessBodiesBecomeJsonValues) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QJsonValue expected;
    };
    const QList<Case> cases = {
        {"object", 200, R"({"ok":true})", QJsonObject{{u"ok"_s, true}}},
        {"scalar", 200, "3", 3},
        {"string", 200, R"("Hello")", u"Hello"_s},
        {"null", 200, "null", QJsonValue::Null},
        {"void", 204, "", QJsonValue::Null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DatabaseClient::parseValue(c.status, c.body), c.expected);
    }
    // Not JSON, or JSON with trailing content such as "1,2" or two arrays, throws BackendError.
    for (const QByteArray& garbage : {QByteArray("<html>"), QByteArray("1,2"), QByteArray("[1],[2]")}) {
        SCOPED_TRACE(garbage.toStdString());
        EXPECT_THROW(DatabaseClient::parseValue(200, garbage), BackendError);
    }
}

TEST(DatabaseClientTest, RefusalsCarryTheDatabaseError) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString code;
        QString message;
        QString details;
        QString hint;
    };
    // A JSON null in details or hint comes out as an empty QString. An HTML body has no code and
    // falls back to "HTTP 502".
    const QList<Case> cases = {
        {"raise", 400, R"({"code":"P0001","details":"id=7","hint":"refresh","message":"not_claimable"})",
         u"P0001"_s, u"not_claimable"_s, u"id=7"_s, u"refresh"_s},
        {"stale", 500, R"({"code":"40001","details":null,"hint":null,"message":"stale_revision"})",
         u"40001"_s, u"stale_revision"_s, QString(), QString()},
        {"rest code", 404,
         R"({"code":"PGRST202","details":"Searched for the function","hint":null,"message":"Could not find the function"})",
         u"PGRST202"_s, u"Could not find the function"_s, u"Searched for the function"_s, QString()},
        {"minimal", 409, R"({"code":"23505","message":"duplicate"})", u"23505"_s, u"duplicate"_s, QString(),
         QString()},
        {"html", 502, "<html>Bad gateway</html>", QString(), u"HTTP 502"_s, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh backend per case keeps each case's scripted reply separate.
        Backend b;
        b.server.reply("POST", "/rest/v1/rpc/trevando_claim_v1", c.status, c.body);

        const auto error = errorAs<BackendError>(run(b.client.rpc(u"trevando_claim_v1"_s, {}, u"ardisto"_s)));

        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_EQ(error->details(), c.details);
        EXPECT_EQ(error->hint(), c.hint);
        EXPECT_EQ(error->httpStatus(), c.status);
    }
}

TEST(DatabaseClientTest, ExpiredTokenIsRefreshedOnceAndTheCallRetried) {
    Backend b;
    // Only "access-2" is accepted. The first call, made with "access-1", gets a 401, which makes
    // the client refresh (issued becomes 2) and retry once.
    b.server.route(
        "POST", "/rest/v1/rpc/trevando_context_v1", [](const FakeRequest& request, QTcpSocket* socket) {
            if (request.header("authorization") == "Bearer access-2") {
                respond(socket, 200, R"({"ok":true})");
            } else {
                respond(socket, 401,
                        R"({"code":"PGRST303","details":null,"hint":null,"message":"JWT expired"})",
                        {{"WWW-Authenticate",
                          R"(Bearer error="invalid_token", error_description="JWT expired")"}});
            }
        });
    b.signIn();

    const QJsonValue value = valueOf(run(b.client.rpc(u"trevando_context_v1"_s, {}, u"ardisto"_s)));

    EXPECT_EQ(value.toObject().value("ok"_L1), true);
    EXPECT_EQ(b.issued, 2);
    EXPECT_EQ(b.server.requestsTo("/rest/v1/rpc/trevando_context_v1").size(), 2);
    EXPECT_EQ(b.client.auth().currentSession()->accessToken, u"access-2"_s);
}

// Every call gets a 401. There is one refresh and one retry, and the second 401 is returned as the
// error instead of starting another refresh.
TEST(DatabaseClientTest, A401AfterTheRefreshIsTheAnswer) {
    Backend b;
    b.server.reply("POST", "/rest/v1/rpc/trevando_context_v1", 401,
                   R"({"code":"PGRST301","details":null,"hint":null,"message":"JWT invalid"})");
    b.signIn();

    const auto error = errorAs<BackendError>(run(b.client.rpc(u"trevando_context_v1"_s, {}, u"ardisto"_s)));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), u"PGRST301"_s);
    EXPECT_EQ(b.issued, 2); // sign-in and one refresh, no loop
    EXPECT_EQ(b.server.requestsTo("/rest/v1/rpc/trevando_context_v1").size(), 2);
}

TEST(DatabaseClientTest, CallerDeadlineEndsAStalledCall) {
    Backend b;
    // The handler never answers, so only the 300 ms caller deadline passed below can end the call.
    b.server.route("POST", "/rest/v1/rpc/member_password_creation_guard_v1",
                   [](const FakeRequest&, QTcpSocket*) {});

    const auto outcome = run(b.client.rpc(u"member_password_creation_guard_v1"_s,
                                          {{u"p_email"_s, u"a@b.fr"_s}}, u"public"_s, 300ms));

    EXPECT_TRUE(errorAs<TimeoutError>(outcome));
}

TEST(DatabaseClientTest, TheCallerDeadlineCoversTheTokenRefresh) {
    // A refresh that never answers, needed either before the call (the token is about to expire) or
    // after a 401: the call still ends at its own deadline.
    for (const bool expiring : {true, false}) {
        SCOPED_TRACE(expiring ? "refresh before the call" : "refresh after a 401");
        Backend b;
        if (expiring) {
            // The sign-in session claims to have expired at second 1 of the epoch, so the client
            // must refresh before the next call.
            b.server.route("POST", "/auth/v1/token", [](const FakeRequest&, QTcpSocket* socket) {
                QJsonObject session = QJsonDocument::fromJson(sessionBody(1)).object();
                session.insert(u"expires_at"_s, 1); // long past: refreshed before any call
                respond(socket, 200, QJsonDocument(session).toJson(QJsonDocument::Compact));
            });
        }
        b.server.reply("POST", "/rest/v1/rpc/trevando_context_v1", 401,
                       R"({"code":"PGRST303","details":null,"hint":null,"message":"JWT expired"})");
        b.signIn();
        // Set after sign-in, so the refresh the call needs never answers.
        b.server.route("POST", "/auth/v1/token", [](const FakeRequest&, QTcpSocket*) {});

        const auto outcome = run(b.client.rpc(u"trevando_context_v1"_s, {}, u"ardisto"_s, 300ms));

        // The call must end by its own 300 ms deadline rather than wait on the stalled refresh.
        ASSERT_TRUE(outcome.done) << "the call waited for the refresh beyond its deadline";
        EXPECT_TRUE(errorAs<TimeoutError>(outcome));
    }
}

// Uses its own client with a 4096-byte answer cap and no token route. It stays signed out, so no
// refresh can happen.
TEST(DatabaseClientTest, OversizedOrUnreadableAnswersFailTheCall) {
    FakeHttpServer server;
    HttpClient http;
    BackendOptions options;
    options.maxRpcAnswerBytes = 4096;
    BackendClient client{&http, options};
    ASSERT_TRUE(succeeded(run(client.initialize(server.url(), kKey))));
    // 8002 bytes, past the 4096 cap, so the call fails with BodyTooLargeError before any parsing.
    server.reply("POST", "/rest/v1/rpc/trevando_feed_v2", 200, "[" + QByteArray(8000, ' ') + "]");
    // Nested beyond what the JSON reader accepts, within the size cap.
    server.reply("POST", "/rest/v1/rpc/trevando_context_v1", 200,
                 QByteArray(1100, '[') + QByteArray(1100, ']'));

    // Unlike the 1100-deep nesting below, which is 2200 bytes and under the cap, yet still fails
    // as a BackendError with no code.
    EXPECT_TRUE(errorAs<BodyTooLargeError>(run(client.rpc(u"trevando_feed_v2"_s, {}, u"ardisto"_s))));
    const auto unreadable =
        errorAs<BackendError>(run(client.rpc(u"trevando_context_v1"_s, {}, u"ardisto"_s)));
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->code(), QString());
    // The default cap is 64 MiB, or 67108864 bytes.
    EXPECT_EQ(BackendOptions().maxRpcAnswerBytes, 64 * 1024 * 1024);
}

TEST(DatabaseClientTest, NamesThatAreNotIdentifiersAreRefused) {
    Backend b;
    // A path, a query and an empty name are all refused with invalid_argument.
    for (const QString& name : {u"../auth/v1/user"_s, u"fn?x=1"_s, u""_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(errorAs<std::invalid_argument>(run(b.client.rpc(name, {}))));
    }
    // A schema holding CR LF would add a header line, so it is refused too.
    EXPECT_TRUE(errorAs<std::invalid_argument>(run(b.client.rpc(u"fn"_s, {}, u"public\r\nX-Evil: 1"_s))));
    // Every refusal happens before any request is sent.
    EXPECT_TRUE(b.server.requests().isEmpty());
}

// auth() throws before initialisation. A rejected URL leaves the client uninitialised. After one
// success, a second initialize with another URL and key succeeds but changes nothing: the call
// below still reaches the first server with the first key.
TEST(BackendClientTest, InitialisesOnceAndRefusesUseBeforehand) {
    FakeHttpServer server;
    server.reply("POST", "/rest/v1/rpc/fn", 200, "1");
    HttpClient http;
    BackendClient client(&http);
    EXPECT_THROW(client.auth(), std::logic_error);
    EXPECT_TRUE(errorAs<std::invalid_argument>(run(client.initialize(QUrl(u"ftp://x"_s), kKey))));
    EXPECT_FALSE(client.isInitialized());

    succeeded(run(client.initialize(server.url(), kKey)));
    succeeded(run(client.initialize(QUrl(u"https://elsewhere.example"_s), u"other"_s)));
    valueOf(run(client.rpc(u"fn"_s, {})));

    EXPECT_EQ(server.requestsTo("/rest/v1/rpc/fn").value(0).header("apikey"), kKey.toUtf8());
}

// https is accepted for any host. Plain http is accepted only for loopback: any 127.x address,
// localhost and ::1. A name that merely starts with "localhost" is refused.
TEST(BackendClientTest, PlainHttpOnlyForABackendOnThisComputer) {
    const struct {
        const char* url;
        bool usable;
    } cases[] = {
        {"https://api.example.com", true}, {"http://127.0.0.1:54321", true},
        {"http://localhost:8080", true},   {"http://[::1]:54321", true},
        {"http://127.9.9.9", true},        {"http://api.example.com", false},
        {"http://10.0.0.2:54321", false},  {"http://localhost.example.com", false},
    };
    for (const auto& c : cases) {
        HttpClient http;
        BackendClient client(&http);
        const auto outcome = run(client.initialize(QUrl(QString::fromLatin1(c.url)), kKey));
        if (c.usable)
            EXPECT_TRUE(succeeded(outcome)) << c.url;
        else
            EXPECT_TRUE(errorAs<std::invalid_argument>(outcome)) << c.url;
    }
}

// The store keeps failing, yet only the first initialize reports it. The second succeeds with no
// session, and calls then go out with the key.
TEST(BackendClientTest, UnreadableSessionStoreFailsTheFirstInitialisationOnly) {
    FakeHttpServer server;
    server.reply("POST", "/rest/v1/rpc/fn", 200, "1");
    HttpClient http;
    auto store = std::make_shared<MemorySecretStore>();
    store->setFailing(true);
    BackendOptions options;
    options.secretStore = store;
    BackendClient client(&http, options);

    EXPECT_TRUE(errorAs<SecretStoreError>(run(client.initialize(server.url(), kKey))));
    succeeded(run(client.initialize(server.url(), kKey)));

    EXPECT_FALSE(client.auth().currentSession());
    EXPECT_EQ(valueOf(run(client.rpc(u"fn"_s, {}))), QJsonValue(1));
}

// The realtime token is empty while signed out and follows sign-in, refresh and sign-out.
TEST(BackendClientTest, RealtimeFollowsTheSessionToken) {
    Backend b;
    EXPECT_TRUE(b.client.realtime().accessToken().isEmpty());
    b.signIn();
    EXPECT_EQ(b.client.realtime().accessToken(), u"access-1"_s);
    valueOf(run(b.client.auth().refreshSession()));
    EXPECT_EQ(b.client.realtime().accessToken(), u"access-2"_s);
    succeeded(run(b.client.auth().signOut()));
    EXPECT_TRUE(b.client.realtime().accessToken().isEmpty());
}
