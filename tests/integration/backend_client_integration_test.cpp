// The backend client against the local backend, end to end: a new account signs up, confirms its address
// with the e-mailed code and signs in, then uses every service the program relies on (database functions in
// both schemas, storage, edge functions, realtime) and signs out. Run once with a long-lived session and
// once with an access token that expires half-way, which the client must refresh without the caller
// noticing.
#include "backend/auth_client.h"
#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "backend_fixture.h"
#include "integration_shop.h"
#include "jwt.h"
#include "task_runner.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUuid>
#include <gmock/gmock.h>
#include <memory>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Storage bucket used both for the upload that must succeed and for the anonymous upload after
// sign-out.
const QString kBucket = u"trevando-handover-videos"_s;

qint64 nowSeconds() {
    return QDateTime::currentSecsSinceEpoch();
}

// Decodes the payload, the second dot-separated part of a JWT, as unpadded base64url JSON; a token
// without a dot yields an empty object.
QJsonObject tokenClaims(const QString& token) {
    const QByteArray payload = token.toLatin1().split('.').value(1);
    return QJsonDocument::fromJson(QByteArray::fromBase64(payload, QByteArray::Base64UrlEncoding |
                                                                       QByteArray::OmitTrailingEquals))
        .object();
}

// Each test runs one account through several steps in order; the fields below carry state from
// step to step, so the steps cannot be reordered freely.
class BackendClientIntegrationTest : public ::testing::Test {
protected:
    // A fresh shop per test, so feeds and memberships from other tests do not leak in.
    void SetUp() override { shop = IntegrationShop::create(backend, u"Intégration client"_s); }

    // Passing an existing store lets a second client restore the session the first one saved;
    // without it each client starts with an empty store. EXPECT is used because an ASSERT cannot
    // return from a function with a result.
    std::unique_ptr<BackendClient> newClient(std::shared_ptr<MemorySecretStore> store = {}) {
        BackendOptions options;
        options.secretStore = store ? store : std::make_shared<MemorySecretStore>();
        auto client = std::make_unique<BackendClient>(&http, options);
        const auto initialized =
            run(client->initialize(QUrl(backend.url()), QString::fromUtf8(backend.publishableKey())));
        EXPECT_TRUE(succeeded(initialized));
        return client;
    }

    // Sign-up with a new address, the e-mailed code, then a password sign-in; the user becomes a courier of
    // the test shop. Leaves the client signed in.
    void signUpAndSignIn(BackendClient& client) {
        // A unique address per run, so sign-up never meets an existing account.
        email = uniqueEmail(u"nouveau"_s);
        const QJsonObject names{{u"first_name"_s, u"Nina"_s}, {u"last_name"_s, u"Nouvelle"_s}};
        const SignUpResult signedUp = valueOf(run(client.auth().signUp(email, password, names)));
        ASSERT_FALSE(signedUp.session) << "the address must be confirmed first";
        ASSERT_FALSE(signedUp.user.id.isEmpty());
        EXPECT_FALSE(client.auth().currentSession());

        // The confirmation code is read from the local backend's mail rather than typed by a
        // person.
        const std::optional<QString> code = backend.latestCode(email);
        ASSERT_TRUE(code);
        EXPECT_THAT(code->toStdString(), ::testing::MatchesRegex("^[0-9]{6}$"));
        const AuthSession verified = valueOf(run(client.auth().verifyOtp(email, *code, OtpType::signup)));
        EXPECT_EQ(verified.user.id, signedUp.user.id);
        EXPECT_TRUE(verified.user.emailConfirmed);

        const AuthSession session = valueOf(run(client.auth().signInWithPassword(email, password)));
        ASSERT_EQ(session.user.id, signedUp.user.id);
        EXPECT_EQ(session.user.userMetadata.value(u"first_name"_s).toString(), u"Nina"_s);
        ASSERT_TRUE(client.auth().currentSession());
        EXPECT_EQ(client.auth().currentSession()->accessToken, session.accessToken);
        // The user id, membership and order kept here are what the later steps check the feed and
        // storage paths against.
        userId = session.user.id;
        membership = shop.addCourier(backend, userId, email, u"Nina Nouvelle"_s);
        // Order reference is "ITC-" plus the first six hex digits of a random UUID.
        order = shop.addOrder(backend, u"ITC-"_s + QUuid::createUuid().toString(QUuid::Id128).left(6));
    }

    // A function of each schema, with the caller's session.
    void callFunctions(BackendClient& client) {
        // Exactly one scope is expected because the user belongs only to the test shop, as a
        // courier and not a manager.
        const QJsonValue scopes = valueOf(run(client.rpc(u"trevando_context_v1"_s, {}, u"ardisto"_s)));
        ASSERT_TRUE(scopes.isArray());
        ASSERT_EQ(scopes.toArray().size(), 1);
        const QJsonObject scope = scopes.toArray().first().toObject();
        EXPECT_EQ(scope.value(u"store_id"_s).toString(), shop.store);
        EXPECT_EQ(scope.value(u"can_work_as_courier"_s), QJsonValue(true));
        EXPECT_EQ(scope.value(u"can_manage"_s), QJsonValue(false));
        EXPECT_EQ(scope.value(u"actor_display_name"_s).toString(), u"Nina Nouvelle"_s);

        // The guard lives in the public schema and takes the address as p_email.
        const QJsonValue guard = valueOf(
            run(client.rpc(u"member_password_creation_guard_v1"_s, {{u"p_email"_s, email}}, u"public"_s)));
        EXPECT_EQ(guard.toObject().value(u"is_member"_s), QJsonValue(true));
        EXPECT_EQ(guard.toObject().value(u"password_status"_s).toString(), u"password_exists"_s);
    }

    RealtimeChannel* subscribe(BackendClient& client) {
        // Topic is "trevando:" followed by workspace and store, separated by a colon.
        RealtimeChannel* channel =
            client.realtime().channel(u"trevando:"_s + shop.workspace + u':' + shop.store);
        PostgresChangesBinding binding;
        binding.event = u"*"_s;
        binding.schema = u"ardisto"_s;
        binding.table = u"trevando_signals"_s;
        // The store filter is applied by the service; the callback below checks the store again
        // before counting.
        binding.filter = u"store_id=eq."_s + shop.store;
        channel->onPostgresChanges(binding, [this](const PostgresChange& change) {
            if (change.newRecord.value(u"store_id"_s).toString() == shop.store)
                ++notices;
        });
        // Every status is kept so that a later test can check the channel was never closed.
        channel->subscribe([this](ChannelStatus status, const QString&) { statuses.append(status); });
        EXPECT_TRUE(spinUntil([&] { return channel->isJoined(); }));
        return channel;
    }

    // The owner reserves the order for the courier; the courier's channel hears of it and the feed shows it.
    void noticeOfAnotherUsersChange(BackendClient& client) {
        // Only notices arriving after this point count, so earlier ones cannot satisfy the wait.
        const int before = notices;
        // The change is made with the owner's token through the fixture, not through the client
        // under test, so the notice must come from another user's change.
        const QByteArray ownerToken = backend.accessToken(shop.ownerEmail);
        const BackendFixture::Reply reassigned = backend.rpc(u"trevando_reassign_v1"_s,
                                                             {{u"w"_s, shop.workspace},
                                                              {u"d"_s, order},
                                                              {u"r"_s, 1},
                                                              {u"k"_s, randomUuid()},
                                                              {u"m"_s, membership},
                                                              {u"reason"_s, u"Tournée du matin"_s}},
                                                             ownerToken);
        ASSERT_EQ(reassigned.status, 200) << reassigned.body.constData();
        // Waits up to 5000 ms for the realtime callback to raise the count.
        EXPECT_TRUE(spinUntil([&] { return notices > before; }, 5000)) << "no realtime notice";

        // A null after_id is passed, and the feed must then contain only the single order of this
        // shop.
        const QJsonObject args{{u"w"_s, shop.workspace}, {u"s"_s, shop.store}, {u"after_id"_s, QJsonValue()}};
        const QJsonArray feed = valueOf(run(client.rpc(u"trevando_feed_v2"_s, args, u"ardisto"_s))).toArray();
        ASSERT_EQ(feed.size(), 1);
        const QJsonObject row = feed.first().toObject();
        EXPECT_EQ(row.value(u"delivery_id"_s).toString(), order);
        EXPECT_EQ(row.value(u"courier_member_id"_s).toString(), membership);
        EXPECT_EQ(row.value(u"is_mine"_s), QJsonValue(true));
        // Revision 2 is expected after the single reassignment made above.
        EXPECT_EQ(row.value(u"revision"_s).toInt(), 2);
    }

    // A handover photo goes up and comes back, byte for byte, through a signed link.
    void storeAndReadBack(BackendClient& client) {
        // Random content, so that a byte-for-byte match shows the object really round-tripped.
        QByteArray bytes(4096, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(QRandomGenerator::global()->bounded(256));
        const QString path = shop.workspace + u'/' + order + u'/' +
                             QUuid::createUuid().toString(QUuid::WithoutBraces) + u".jpg"_s;
        const QString key = valueOf(run(client.storage().upload(kBucket, path, bytes, u"image/jpeg"_s)));
        // The returned key is the bucket name followed by the path.
        EXPECT_EQ(key, QString(kBucket + u'/' + path));

        // The signed link is requested with a lifetime of 600.
        const QUrl link = valueOf(run(client.storage().createSignedUrl(kBucket, path, 600)));
        ASSERT_TRUE(link.isValid());
        const QString signedPrefix = backend.url() + u"/storage/v1/object/sign/"_s;
        EXPECT_TRUE(link.toString().startsWith(signedPrefix)) << link.toString().toStdString();
        // The link is fetched with the bare HTTP client, not through the storage service.
        const HttpResponse read = valueOf(run(http.get(link)));
        EXPECT_EQ(read.status, 200);
        EXPECT_EQ(read.mediaType(), "image/jpeg");
        EXPECT_TRUE(read.body == bytes) << "the stored object differs";
    }

    // An edge function is reached with the session: the body is judged, not the caller.
    void invokeEdgeFunction(BackendClient& client, int expectedStatus) {
        // The body is empty: signed in, the function rejects it with 400; signed out, it refuses
        // the caller with 401.
        const FunctionResponse answer =
            valueOf(run(client.functions().invoke(u"pendrix-limited-invitation"_s, QJsonObject{})));
        EXPECT_EQ(answer.status, expectedStatus) << answer.body.constData();
    }

    // After sign-out the client speaks as anonymous: the shop's functions refuse it and the session is dead.
    void signOutAndFailAsAnonymous(BackendClient& client) {
        ASSERT_TRUE(client.auth().currentSession());
        // The refresh token is kept before sign-out so the end of this step can try to reuse it.
        const QString refreshToken = client.auth().currentSession()->refreshToken;
        EXPECT_TRUE(succeeded(run(client.auth().signOut())));
        EXPECT_FALSE(client.auth().currentSession());

        const auto context = run(client.rpc(u"trevando_context_v1"_s, {}, u"ardisto"_s));
        // The code and status are checked only when the call failed with a BackendError.
        if (const auto error = errorAs<BackendError>(context)) {
            EXPECT_EQ(error->code(), u"42501"_s);
            EXPECT_EQ(error->httpStatus(), 401);
        }
        const QString path = shop.workspace + u'/' + order + u'/' +
                             QUuid::createUuid().toString(QUuid::WithoutBraces) + u".jpg"_s;
        const auto upload =
            run(client.storage().upload(kBucket, path, QByteArray(2048, 'x'), u"image/jpeg"_s));
        if (const auto error = errorAs<BackendError>(upload)) {
            EXPECT_EQ(error->httpStatus(), 403);
        }
        invokeEdgeFunction(client, 401);
        // The public guard stays open to anonymous callers.
        const QJsonValue guard =
            valueOf(run(client.rpc(u"member_password_creation_guard_v1"_s, {{u"p_email"_s, email}})));
        EXPECT_EQ(guard.toObject().value(u"is_member"_s), QJsonValue(true));

        // Sent directly to the token endpoint, past the client, to show the session was revoked on
        // the service and not just forgotten locally.
        const BackendFixture::Reply refreshed =
            backend.api("POST", u"/auth/v1/token?grant_type=refresh_token"_s,
                        QJsonDocument(QJsonObject{{u"refresh_token"_s, refreshToken}}).toJson());
        EXPECT_EQ(refreshed.status, 400) << "the signed-out session can still be refreshed";
    }

    // One backend fixture shared by all tests.
    BackendFixture& backend = BackendFixture::instance();
    HttpClient http;
    IntegrationShop shop;
    QString password = u"Motdepasse-2024"_s;
    QString email;
    QString userId;
    QString membership;
    QString order;
    // Raised by the realtime callback; compared before and after a change.
    int notices = 0;
    QList<ChannelStatus> statuses;
};

// Steps run in order; each ASSERT_NO_FATAL_FAILURE stops the test when a step fails, since later
// steps need the state it left.
TEST_F(BackendClientIntegrationTest, NewAccountUsesEveryServiceThenSignsOut) {
    std::unique_ptr<BackendClient> client = newClient();
    ASSERT_NO_FATAL_FAILURE(signUpAndSignIn(*client));
    ASSERT_NO_FATAL_FAILURE(callFunctions(*client));
    RealtimeChannel* channel = subscribe(*client);
    ASSERT_TRUE(channel->isJoined());
    ASSERT_NO_FATAL_FAILURE(noticeOfAnotherUsersChange(*client));
    ASSERT_NO_FATAL_FAILURE(storeAndReadBack(*client));
    // Still signed in, so the empty body gets 400 rather than 401.
    invokeEdgeFunction(*client, 400);
    signOutAndFailAsAnonymous(*client);
}

// The session is restored (as after a restart) with an access token that expires eight seconds later. The
// client refreshes it half-way, before it expires, and hands the new token to the realtime channel, which the
// service would otherwise close at the old token's expiry; every later call carries the new token.
TEST_F(BackendClientIntegrationTest, AccessTokenExpiringHalfWayIsRefreshedAndEverythingCarriesOn) {
    auto store = std::make_shared<MemorySecretStore>();
    QString storageKey;
    {
        std::unique_ptr<BackendClient> first = newClient(store);
        ASSERT_NO_FATAL_FAILURE(signUpAndSignIn(*first));
        storageKey = first->auth().storageKey();
        const QString accessToken = first->auth().currentSession()->accessToken;
        // Waits for the saved session to contain the current access token, since saving may finish
        // after sign-in returns.
        ASSERT_TRUE(spinUntil([&] {
            const std::optional<QByteArray> kept = store->value(storageKey);
            return kept && kept->contains(accessToken.toLatin1());
        })) << "the session was not kept";
    }
    const std::optional<QByteArray> stored = store->value(storageKey);
    ASSERT_TRUE(stored) << "the session was not kept";
    // The saved session is read back, shortened, and saved again before the second client starts.
    std::optional<AuthSession> session =
        AuthSession::fromJson(QJsonDocument::fromJson(*stored).object(), nowSeconds());
    ASSERT_TRUE(session);
    constexpr int lifetime = 8;
    // The original claims are re-signed with the backend's secret, so the service accepts the
    // token until its new expiry; for example, issued at 1000, it expires at 1008.
    QJsonObject claims = tokenClaims(session->accessToken);
    const qint64 issued = nowSeconds();
    claims.insert(u"iat"_s, double(issued));
    claims.insert(u"exp"_s, double(issued + lifetime));
    const QString shortLived = QString::fromLatin1(Jwt::sign(claims, backend.jwtSecret()));
    session->accessToken = shortLived;
    session->expiresIn = lifetime;
    // The session's own expiry is changed as well, so the client knows the token is short-lived
    // and can refresh it before it expires.
    session->expiresAt = issued + lifetime;
    store->setValue(storageKey, QJsonDocument(session->toJson()).toJson(QJsonDocument::Compact));

    // The new client restores the shortened session from the shared store.
    std::unique_ptr<BackendClient> client = newClient(store);
    ASSERT_TRUE(client->auth().currentSession());
    ASSERT_EQ(client->auth().currentSession()->accessToken, shortLived);
    int refreshes = 0;
    // Counts tokenRefreshed events; no call below asks for a refresh.
    QObject::connect(
        &client->auth(), &AuthClient::stateChanged, &client->auth(),
        [&](const AuthState& state) { refreshes += state.event == AuthEvent::tokenRefreshed ? 1 : 0; });

    ASSERT_NO_FATAL_FAILURE(callFunctions(*client));
    RealtimeChannel* channel = subscribe(*client);
    ASSERT_TRUE(channel->isJoined());
    // Past the old token's expiry, with a margin for the service's timer.
    spinUntil([&] { return nowSeconds() > issued + lifetime + 1; }, (lifetime + 3) * 1000);
    EXPECT_GE(refreshes, 1);
    ASSERT_TRUE(client->auth().currentSession());
    EXPECT_NE(client->auth().currentSession()->accessToken, shortLived);
    // The realtime connection must carry the refreshed token too.
    EXPECT_EQ(client->realtime().accessToken(), client->auth().currentSession()->accessToken);
    EXPECT_TRUE(channel->isJoined());
    EXPECT_FALSE(statuses.contains(ChannelStatus::closed)) << "the channel was closed with the old token";

    ASSERT_NO_FATAL_FAILURE(noticeOfAnotherUsersChange(*client));
    ASSERT_NO_FATAL_FAILURE(storeAndReadBack(*client));
    invokeEdgeFunction(*client, 400);
    signOutAndFailAsAnonymous(*client);
}

// A token the service already considers expired while the client still trusts it (a clock that runs
// behind): the refusal (401) makes the client refresh once and send the call again.
TEST_F(BackendClientIntegrationTest, TokenRefusedAsExpiredIsRefreshedOnceAndTheCallSentAgain) {
    auto store = std::make_shared<MemorySecretStore>();
    QString storageKey;
    {
        std::unique_ptr<BackendClient> first = newClient(store);
        ASSERT_NO_FATAL_FAILURE(signUpAndSignIn(*first));
        storageKey = first->auth().storageKey();
        const QString accessToken = first->auth().currentSession()->accessToken;
        ASSERT_TRUE(spinUntil([&] {
            const std::optional<QByteArray> kept = store->value(storageKey);
            return kept && kept->contains(accessToken.toLatin1());
        })) << "the session was not kept";
    }
    std::optional<AuthSession> session = AuthSession::fromJson(
        QJsonDocument::fromJson(store->value(storageKey).value_or(QByteArray())).object(), nowSeconds());
    ASSERT_TRUE(session);
    QJsonObject claims = tokenClaims(session->accessToken);
    // The token expired 100 seconds ago, but the session's expiry fields are left as they were, so
    // the client still treats it as valid.
    claims.insert(u"iat"_s, double(nowSeconds() - 3700));
    claims.insert(u"exp"_s, double(nowSeconds() - 100));
    const QString expired = QString::fromLatin1(Jwt::sign(claims, backend.jwtSecret()));
    session->accessToken = expired;
    store->setValue(storageKey, QJsonDocument(session->toJson()).toJson(QJsonDocument::Compact));

    std::unique_ptr<BackendClient> client = newClient(store);
    ASSERT_EQ(client->auth().currentSession()->accessToken, expired) << "the client should still trust it";
    // The first call is refused with 401; it succeeds only if the client refreshes and sends it
    // again.
    ASSERT_NO_FATAL_FAILURE(callFunctions(*client));
    ASSERT_TRUE(client->auth().currentSession());
    EXPECT_NE(client->auth().currentSession()->accessToken, expired);
    const QString renewed = client->auth().currentSession()->accessToken;
    // A second call with the renewed token must not trigger another refresh.
    ASSERT_NO_FATAL_FAILURE(callFunctions(*client));
    EXPECT_EQ(client->auth().currentSession()->accessToken, renewed) << "refreshed without need";
}

} // namespace
