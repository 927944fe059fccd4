/*
 * Checks the auth client against a local fake service. Each test builds an AuthFixture, scripts
 * routes, calls make(), drives client calls with run or start and spinUntil, and then checks three
 * things: the requests the fake recorded, the stateChanged events collected in the fixture, and
 * what the in-memory store holds under the client's storage key. By default the token route
 * answers every sign-in or refresh with the next numbered session. A reply or route set later on
 * the same path takes over from it, which the refused-refresh test relies on after signing in.
 */
#include "backend/auth_client.h"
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

// Sent as both apikey and bearer until a session exists, so tests compare those headers byte for
// byte with its UTF-8 form.
const QString kKey = u"sb_publishable_abcdefghijklmnopqrstuvwxyz012345"_s;

// Tests read emailConfirmed as true because email_confirmed_at is present, and read first_name
// "Ada" from user_metadata.
QJsonObject userJson(const QString& email = u"ada@example.com"_s) {
    return QJsonObject{
        {u"id"_s, u"8d1c0f5e-2f55-4a39-9f6c-3b2d7c3c1a10"_s},
        {u"email"_s, email},
        {u"email_confirmed_at"_s, u"2025-01-01T09:00:00.123456Z"_s},
        {u"user_metadata"_s, QJsonObject{{u"first_name"_s, u"Ada"_s}, {u"last_name"_s, u"Lovelace"_s}}}};
}

// expires_at is taken from the current clock plus expiresIn, so with the default of 3600 a stored
// copy stays valid for an hour. Tests that want an expired session overwrite expires_at after
// building it.
QJsonObject sessionJson(const QString& access, const QString& refresh, qint64 expiresIn = 3600) {
    return QJsonObject{
        {u"access_token"_s, access},   {u"token_type"_s, u"bearer"_s},
        {u"expires_in"_s, expiresIn},  {u"expires_at"_s, QDateTime::currentSecsSinceEpoch() + expiresIn},
        {u"refresh_token"_s, refresh}, {u"user"_s, userJson()}};
}

// Used both for fake replies and for values seeded into the store, so both go through the same
// compact JSON form.
QByteArray bytesOf(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An auth service: password sign-in and refresh hand out numbered tokens ("access-1", "refresh-1"…)
// with the configured lifetime, unless a test scripts the route otherwise.
struct FakeAuth {
    // Records every request it serves, which tokenRequests and requestsTo read back.
    FakeHttpServer server;
    // Counts hits on the token route, so the nth sign-in or refresh yields "access-n" and
    // "refresh-n".
    int issued = 0;
    // Feeds both expires_in and expires_at. A test shrinks it to make the client's timed refresh
    // fire within seconds.
    qint64 lifetime = 3600;

    // Password and refresh grants share one path and get the same kind of answer, so the handler
    // ignores the request.
    FakeAuth() {
        server.route("POST", "/auth/v1/token", [this](const FakeRequest& request, QTcpSocket* socket) {
            // Incremented before the reply is built, so the first token handed out is number 1,
            // not 0.
            ++issued;
            respond(socket, 200,
                    bytesOf(sessionJson(u"access-%1"_s.arg(issued), u"refresh-%1"_s.arg(issued), lifetime)));
            Q_UNUSED(request);
        });
    }
    // Keeps only token requests whose query is exactly "grant_type=" followed by the grant. After
    // a sign-in and one refresh, tokenRequests("refresh_token") has one element and
    // tokenRequests("password") has one.
    QList<FakeRequest> tokenRequests(const QByteArray& grant) const {
        QList<FakeRequest> out;
        for (const FakeRequest& r : server.requestsTo("/auth/v1/token")) {
            if (r.query() == "grant_type=" + grant) {
                out.append(r);
            }
        }
        return out;
    }
};

// Members are destroyed in reverse order, so the client goes before the store, the HttpClient and
// the fake server it uses.
struct AuthFixture {
    FakeAuth auth;
    HttpClient http;
    // Shared with the client, so tests can seed values before initialize and inspect what the
    // client wrote or erased.
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    std::unique_ptr<AuthClient> client;
    // Every stateChanged payload, in emission order, starting empty.
    QList<AuthState> events;

    // Routes must be scripted before or after this call, as each test needs, but key() and
    // stored() dereference the client and so only work after it. Passing false turns off timed
    // refresh, so tests that count refresh requests see only their own.
    void make(bool autoRefresh = true) {
        AuthSettings settings;
        settings.baseUrl = auth.server.url();
        settings.apiKey = kKey;
        settings.autoRefresh = autoRefresh;
        settings.requestTimeout = 3s;
        client = std::make_unique<AuthClient>(&http, settings, store);
        // Using the client as context drops the connection when the client is destroyed, so the
        // lambda never runs into a dead fixture.
        QObject::connect(client.get(), &AuthClient::stateChanged, client.get(),
                         [this](const AuthState& state) { events.append(state); });
    }
    // The code verifier is kept under this key with "-code-verifier" appended.
    QString key() const { return client->storageKey(); }
    QJsonObject stored() const {
        const auto value = store->value(key());
        // Yields an empty object when nothing is stored, so value() lookups in tests give
        // undefined rather than failing.
        return value ? QJsonDocument::fromJson(*value).object() : QJsonObject();
    }
};

} // namespace

// Covers three JSON shapes and two non-JSON bodies. A numeric "code" is not taken as the error
// code: the legacy shape uses error_code, or no code at all, and takes its text from msg. The
// OAuth shape gives no code and takes error_description. HTML or an empty body falls back to "HTTP
// <status>", for example "HTTP 502".
TEST(AuthErrorTest, ReadsTheThreeErrorShapesAndGarbage) {
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        QString code;
        QString message;
    };
    const QList<Case> cases = {
        {"current", 400, R"({"code":"invalid_credentials","message":"Invalid login credentials"})",
         u"invalid_credentials"_s, u"Invalid login credentials"_s},
        {"legacy with code", 429,
         R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"Slow down"})",
         u"over_email_send_rate_limit"_s, u"Slow down"_s},
        {"legacy without code", 400, R"({"code":400,"msg":"Email not confirmed"})", QString(),
         u"Email not confirmed"_s},
        {"oauth", 400, R"({"error":"invalid_grant","error_description":"Invalid login credentials"})",
         QString(), u"Invalid login credentials"_s},
        {"html", 502, "<html>Bad gateway</html>", QString(), u"HTTP 502"_s},
        {"empty", 500, "", QString(), u"HTTP 500"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AuthError error = AuthError::fromResponse(c.status, c.body);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.status(), c.status);
    }
    // Only these two statuses are checked: a 503 is retryable, a 400 is not.
    EXPECT_TRUE(AuthError::fromResponse(503, "").isRetryable());
    EXPECT_FALSE(AuthError::fromResponse(400, "").isRetryable());
}

TEST(AuthClientTest, PasswordSignInSendsTheKeyStoresTheSessionAndAnnouncesIt) {
    AuthFixture f;
    f.make();
    // With an empty store, initialize succeeds without a session and emits no stateChanged, as the
    // single event checked below shows.
    succeeded(run(f.client->initialize()));
    EXPECT_FALSE(f.client->initialState().session);

    const AuthSession session = valueOf(run(f.client->signInWithPassword(u"ada@example.com"_s, u"s3cret"_s)));

    EXPECT_EQ(session.accessToken, u"access-1"_s);
    EXPECT_EQ(session.user.email, u"ada@example.com"_s);
    EXPECT_TRUE(session.user.emailConfirmed);
    EXPECT_EQ(session.user.userMetadata.value("first_name"_L1).toString(), u"Ada"_s);
    // value(0) returns a default FakeRequest when none was recorded, so the header checks fail
    // instead of crashing.
    const FakeRequest request = f.auth.tokenRequests("password").value(0);
    EXPECT_EQ(request.header("apikey"), kKey.toUtf8());
    EXPECT_EQ(request.header("authorization"), "Bearer " + kKey.toUtf8());
    EXPECT_EQ(request.header("x-supabase-api-version"), "2024-01-01");
    EXPECT_EQ(request.json().value("email"_L1).toString(), u"ada@example.com"_s);
    EXPECT_EQ(request.json().value("password"_L1).toString(), u"s3cret"_s);

    // Exactly one event: sign-in announces signedIn carrying the new session.
    ASSERT_EQ(f.events.size(), 1);
    EXPECT_EQ(f.events[0].event, AuthEvent::signedIn);
    EXPECT_EQ(f.events[0].session->refreshToken, u"refresh-1"_s);
    // initialState follows the latest session, not only the one found at startup.
    EXPECT_EQ(f.client->initialState().session->accessToken, u"access-1"_s);
    EXPECT_EQ(f.stored().value("refresh_token"_L1).toString(), u"refresh-1"_s);
}

TEST(AuthClientTest, RefusedSignInIsAnAuthErrorAndChangesNothing) {
    AuthFixture f;
    // Installed before make(), so the default numbered-token route never answers.
    f.auth.server.reply("POST", "/auth/v1/token", 400,
                        R"({"code":"invalid_credentials","message":"Invalid login credentials"})",
                        {{"X-Supabase-Api-Version", "2024-01-01"}});
    f.make();

    const auto error = errorAs<AuthError>(run(f.client->signInWithPassword(u"a@b.fr"_s, u"wrong"_s)));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), u"invalid_credentials"_s);
    EXPECT_EQ(error->status(), 400);
    // A refused sign-in leaves no session, emits no event and writes nothing to the store.
    EXPECT_FALSE(f.client->currentSession());
    EXPECT_TRUE(f.events.isEmpty());
    EXPECT_FALSE(f.store->value(f.key()));
}

TEST(AuthClientTest, CodesAndSignUpSendPkceAndAnnounceTheRightEvent) {
    AuthFixture f;
    f.auth.server.reply("POST", "/auth/v1/otp", 200, "{}");
    f.auth.server.reply("POST", "/auth/v1/recover", 200, "{}");
    f.auth.server.reply("POST", "/auth/v1/signup", 200, bytesOf(userJson()));
    // Echoes the verify type into the access token, so the recovery verification's session reads
    // "access-recovery".
    f.auth.server.route("POST", "/auth/v1/verify", [](const FakeRequest& request, QTcpSocket* socket) {
        respond(socket, 200,
                bytesOf(sessionJson(u"access-" + request.json().value("type"_L1).toString(), u"r"_s)));
    });
    f.make();

    succeeded(run(f.client->signInWithOtp(u"ada@example.com"_s)));
    const QJsonObject otp = f.auth.server.requestsTo("/auth/v1/otp").value(0).json();
    EXPECT_TRUE(otp.value("create_user"_L1).toBool());
    // An unpadded base64url SHA-256 digest is 43 characters long, and the method is sent in lower
    // case.
    EXPECT_EQ(otp.value("code_challenge"_L1).toString().size(), 43);
    EXPECT_EQ(otp.value("code_challenge_method"_L1).toString(), u"s256"_s);
    // The verifier has to outlive this call so that a later code exchange can send it.
    EXPECT_TRUE(f.store->value(f.key() + u"-code-verifier"_s));

    // The signup reply is a bare user object, so the result carries the user but no session, and
    // no event fires.
    const SignUpResult pending =
        valueOf(run(f.client->signUp(u"ada@example.com"_s, u"s3cret-long"_s,
                                     {{u"first_name"_s, u"Ada"_s}, {u"last_name"_s, u"Lovelace"_s}})));
    EXPECT_FALSE(pending.session);
    EXPECT_EQ(pending.user.email, u"ada@example.com"_s);
    const QJsonObject signup = f.auth.server.requestsTo("/auth/v1/signup").value(0).json();
    EXPECT_EQ(signup.value("data"_L1).toObject().value("last_name"_L1).toString(), u"Lovelace"_s);
    EXPECT_TRUE(f.events.isEmpty());

    succeeded(run(f.client->resetPasswordForEmail(u"ada@example.com"_s)));
    // A password reset stores a fresh verifier marked with "/PASSWORD_RECOVERY", which tells that
    // flow apart from an ordinary sign-in.
    EXPECT_TRUE(f.store->value(f.key() + u"-code-verifier"_s)->endsWith("/PASSWORD_RECOVERY"));

    valueOf(run(f.client->verifyOtp(u"ada@example.com"_s, u"123456"_s, OtpType::signup)));
    valueOf(run(f.client->verifyOtp(u"ada@example.com"_s, u"123456"_s, OtpType::recovery)));
    // The signup verification announces signedIn, and the recovery one announces passwordRecovery.
    ASSERT_EQ(f.events.size(), 2);
    EXPECT_EQ(f.events[0].event, AuthEvent::signedIn);
    EXPECT_EQ(f.events[1].event, AuthEvent::passwordRecovery);
    EXPECT_EQ(f.events[1].session->accessToken, u"access-recovery"_s);
    const QJsonObject verify = f.auth.server.requestsTo("/auth/v1/verify").value(0).json();
    EXPECT_EQ(verify.value("token"_L1).toString(), u"123456"_s);
    EXPECT_EQ(verify.value("email"_L1).toString(), u"ada@example.com"_s);
}

// A signup reply that already holds a session signs in at once and emits one signedIn event.
TEST(AuthClientTest, SignUpThatConfirmsAtOnceSignsIn) {
    AuthFixture f;
    f.auth.server.reply("POST", "/auth/v1/signup", 200, bytesOf(sessionJson(u"a"_s, u"r"_s)));
    f.make();

    const SignUpResult result = valueOf(run(f.client->signUp(u"ada@example.com"_s, u"s3cret-long"_s, {})));

    ASSERT_TRUE(result.session);
    ASSERT_EQ(f.events.size(), 1);
    EXPECT_EQ(f.events[0].event, AuthEvent::signedIn);
}

TEST(AuthClientTest, PasswordUpdateUsesTheSessionAndAnnouncesUserUpdated) {
    AuthFixture f;
    f.auth.server.route("PUT", "/auth/v1/user", [](const FakeRequest&, QTcpSocket* socket) {
        QJsonObject user = userJson();
        user.insert(u"updated_at"_s, u"2025-02-01T00:00:00Z"_s);
        respond(socket, 200, bytesOf(user));
    });
    f.make();
    // Without a session, updatePassword fails with an AuthError.
    const auto withoutSession = errorAs<AuthError>(run(f.client->updatePassword(u"n3w-s3cret"_s)));
    EXPECT_TRUE(withoutSession);
    valueOf(run(f.client->signInWithPassword(u"ada@example.com"_s, u"s3cret"_s)));

    valueOf(run(f.client->updatePassword(u"n3w-s3cret"_s)));

    const FakeRequest put = f.auth.server.requestsTo("/auth/v1/user").value(0);
    // The password update is authorised with the session's access token, not the key.
    EXPECT_EQ(put.header("authorization"), "Bearer access-1");
    EXPECT_EQ(put.json().value("password"_L1).toString(), u"n3w-s3cret"_s);
    // signedIn, then userUpdated. The current user is replaced by the server's answer, whose raw
    // JSON keeps the extra updated_at field.
    ASSERT_EQ(f.events.size(), 2);
    EXPECT_EQ(f.events[1].event, AuthEvent::userUpdated);
    EXPECT_EQ(f.client->currentUser()->raw.value("updated_at"_L1).toString(), u"2025-02-01T00:00:00Z"_s);
}

TEST(AuthClientTest, SignOutForgetsTheSessionEvenWhenTheServiceFails) {
    AuthFixture f;
    // An HTML 500 from logout is ignored: signing out still succeeds and clears local state.
    f.auth.server.reply("POST", "/auth/v1/logout", 500, "<html>oops</html>");
    f.make();
    valueOf(run(f.client->signInWithPassword(u"ada@example.com"_s, u"s3cret"_s)));

    succeeded(run(f.client->signOut()));

    EXPECT_FALSE(f.client->currentSession());
    // The stored session is erased as well as the one in memory.
    EXPECT_FALSE(f.store->value(f.key()));
    ASSERT_EQ(f.events.size(), 2);
    EXPECT_EQ(f.events[1].event, AuthEvent::signedOut);
    EXPECT_FALSE(f.events[1].session);
    const FakeRequest logout = f.auth.server.requestsTo("/auth/v1/logout").value(0);
    EXPECT_EQ(logout.header("authorization"), "Bearer access-1");
    // Only the local scope is asked to end.
    EXPECT_EQ(logout.query(), "scope=local");
}

TEST(AuthClientTest, RefreshesBeforeExpiryAndPersistsTheNewSession) {
    AuthFixture f;
    f.auth.lifetime = 2; // refreshed one second before expiry
    f.make();
    valueOf(run(f.client->signInWithPassword(u"ada@example.com"_s, u"s3cret"_s)));

    // With a 2 s lifetime the refresh should come within about a second, and 5 s bounds the wait.
    ASSERT_TRUE(spinUntil([&] { return f.events.size() >= 2; }, 5000));

    EXPECT_EQ(f.events[1].event, AuthEvent::tokenRefreshed);
    EXPECT_EQ(f.events[1].session->accessToken, u"access-2"_s);
    const FakeRequest refresh = f.auth.tokenRequests("refresh_token").value(0);
    EXPECT_EQ(refresh.json().value("refresh_token"_L1).toString(), u"refresh-1"_s);
    EXPECT_EQ(f.stored().value("refresh_token"_L1).toString(), u"refresh-2"_s);
    f.client.reset(); // its timer must not outlive it
}

// Both refreshes start before either can finish. Only one token request goes out (issued becomes
// 2), and both callers get "access-2".
TEST(AuthClientTest, ConcurrentRefreshesShareOneRequest) {
    AuthFixture f;
    // Timed refresh is off, so only the two explicit refreshes can reach the token route.
    f.make(false);
    valueOf(run(f.client->signInWithPassword(u"ada@example.com"_s, u"s3cret"_s)));

    auto first = start(f.client->refreshSession());
    auto second = start(f.client->refreshSession());
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));

    EXPECT_EQ(valueOf(*first).accessToken, u"access-2"_s);
    EXPECT_EQ(valueOf(*second).accessToken, u"access-2"_s);
    EXPECT_EQ(f.auth.tokenRequests("refresh_token").size(), 1);
}

TEST(AuthClientTest, RefusedRefreshSignsOut) {
    AuthFixture f;
    f.make(false);
    valueOf(run(f.client->signInWithPassword(u"ada@example.com"_s, u"s3cret"_s)));
    // Replaces the numbered token route after sign-in, so only the refresh is refused.
    f.auth.server.reply(
        "POST", "/auth/v1/token", 400,
        R"({"code":"refresh_token_not_found","message":"Invalid Refresh Token: Refresh Token Not Found"})");

    const auto error = errorAs<AuthError>(run(f.client->refreshSession()));

    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), u"refresh_token_not_found"_s);
    EXPECT_FALSE(f.client->currentSession());
    // A refused refresh signs out: the session is cleared, signedOut is the last event and the
    // stored copy is erased.
    EXPECT_EQ(f.events.last().event, AuthEvent::signedOut);
    EXPECT_FALSE(f.store->value(f.key()));
}

TEST(AuthClientTest, RestoresAValidStoredSessionWithoutCallingTheService) {
    AuthFixture f;
    f.make();
    // Seeded after make() because the key comes from the client, and before initialize so it is
    // found. Its expires_at is an hour ahead.
    f.store->setValue(f.key(), bytesOf(sessionJson(u"stored-access"_s, u"stored-refresh"_s)));

    succeeded(run(f.client->initialize()));

    ASSERT_TRUE(f.client->initialState().session);
    EXPECT_EQ(f.client->initialState().event, AuthEvent::initialSession);
    EXPECT_EQ(f.client->currentSession()->accessToken, u"stored-access"_s);
    // A valid stored session is restored with no request at all.
    EXPECT_TRUE(f.auth.server.requests().isEmpty());
}

TEST(AuthClientTest, CorruptOrRefusedStoredSessionSignsOutCleanly) {
    QJsonObject noRefresh = sessionJson(u"a"_s, u"r"_s);
    noRefresh.remove(u"refresh_token"_s);
    QJsonObject noUser = sessionJson(u"a"_s, u"r"_s);
    noUser.remove(u"user"_s);
    QJsonObject expired = sessionJson(u"old-access"_s, u"old-refresh"_s);
    expired.insert(u"expires_at"_s, QDateTime::currentSecsSinceEpoch() - 10);
    // Each stored value is unusable: not JSON, not an object, missing the refresh token or the
    // user, or expired with a refresh the service refuses.
    const QList<std::pair<const char*, QByteArray>> cases = {
        {"not JSON", "{not json"},
        {"array", "[1,2]"},
        {"no refresh token", bytesOf(noRefresh)},
        {"no user", bytesOf(noUser)},
        {"expired and refused", bytesOf(expired)},
    };
    for (const auto& [name, stored] : cases) {
        SCOPED_TRACE(name);
        // A fresh fixture per case, with the token route refusing, so the expired case's refresh
        // fails.
        AuthFixture f;
        f.auth.server.reply(
            "POST", "/auth/v1/token", 400,
            R"({"code":"session_expired","message":"Invalid Refresh Token: Session Expired"})");
        f.make();
        f.store->setValue(f.key(), stored);

        // initialize still succeeds: a bad stored session is not an error.
        succeeded(run(f.client->initialize()));

        EXPECT_FALSE(f.client->initialState().session);
        // The unusable value is removed from the store.
        EXPECT_FALSE(f.store->value(f.key()));
    }
}

TEST(AuthClientTest, ExpiredStoredSessionIsRefreshedDuringInitialisation) {
    AuthFixture f;
    f.make();
    QJsonObject expired = sessionJson(u"old-access"_s, u"old-refresh"_s);
    // Ten seconds in the past, so initialize must refresh before offering the session.
    expired.insert(u"expires_at"_s, QDateTime::currentSecsSinceEpoch() - 10);
    f.store->setValue(f.key(), bytesOf(expired));

    succeeded(run(f.client->initialize()));

    ASSERT_TRUE(f.client->initialState().session);
    // No sign-in came first, so the refresh is the first token request and yields "access-1".
    EXPECT_EQ(f.client->currentSession()->accessToken, u"access-1"_s);
    EXPECT_EQ(f.auth.tokenRequests("refresh_token").value(0).json().value("refresh_token"_L1).toString(),
              u"old-refresh"_s);
    EXPECT_EQ(f.stored().value("access_token"_L1).toString(), u"access-1"_s);
}

TEST(AuthClientTest, FailingSecretStoreIsReportedAtStartAndOtherwiseOnlyKeepsNothing) {
    AuthFixture f;
    // Set before make(), so every read and write by the client fails.
    f.store->setFailing(true);
    f.make();

    // Only initialize reports the store failure. Sign-in still succeeds, and the session is kept
    // in memory.
    EXPECT_TRUE(errorAs<SecretStoreError>(run(f.client->initialize())));
    EXPECT_FALSE(f.client->initialState().session);
    const AuthSession session = valueOf(run(f.client->signInWithPassword(u"ada@example.com"_s, u"s3cret"_s)));

    EXPECT_EQ(session.accessToken, u"access-1"_s);
    EXPECT_TRUE(f.client->currentSession());
}

TEST(AuthClientTest, DestroyingTheClientEndsItsCalls) {
    AuthFixture f;
    // The handler never answers, so the request stays in flight until something ends it.
    f.auth.server.route("POST", "/auth/v1/otp", [](const FakeRequest&, QTcpSocket*) {});
    f.make();

    auto pending = start(f.client->signInWithOtp(u"ada@example.com"_s));
    // Waits until the request has reached the server before destroying the client.
    ASSERT_TRUE(spinUntil([&] { return !f.auth.server.requestsTo("/auth/v1/otp").isEmpty(); }));
    f.client.reset();

    ASSERT_TRUE(spinUntil([&] { return pending->done; }, 5000));
    // The pending call ends with a TransportError.
    EXPECT_TRUE(errorAs<TransportError>(*pending));
}
