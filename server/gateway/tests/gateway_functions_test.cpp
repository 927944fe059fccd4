// /functions/v1 against the running local backend: the runtime configuration (with its test modes) and
// the invitation e-mail function.
#include "backend_fixture.h"

#include <QJsonArray>
#include <gmock/gmock.h>

namespace {

using Reply = BackendFixture::Reply;

// Exercises the gateway's functions endpoints through the shared backend fixture. The runtime
// configuration is read the way the application reads it, with no key or session, and the admin
// port switches it through faulty test modes. The invitation e-mail function is checked for its
// refusals and for sending at most once per send identifier. payloadOf decodes the middle
// dot-separated segment of a token from base64url into a JSON object so tests can read claims such
// as role; a missing segment or non-JSON payload yields an empty object. FunctionsTest puts the
// mode back to normal after every test.
QJsonObject payloadOf(const QString& token) {
    return QJsonDocument::fromJson(
               QByteArray::fromBase64(token.toUtf8().split('.').value(1), QByteArray::Base64UrlEncoding))
        .object();
}

class FunctionsTest : public ::testing::Test {
protected:
    // The fixture is one process-wide instance, so a runtime-config mode set here stays in force
    // for every later request until something resets it.
    BackendFixture& backend = BackendFixture::instance();

    // TearDown runs even after a fatal assertion, so a test that stops halfway through the modes
    // still leaves the backend serving the normal configuration to the next test.
    void TearDown() override { setMode(QStringLiteral("normal")); }
    // ASSERT_EQ in a void helper returns only from this helper; the calling test records the
    // failure and carries on with its next checks.
    void setMode(const QString& mode) {
        ASSERT_EQ(
            backend.admin(QStringLiteral("/test/v1/runtime-config"), {{QLatin1String("mode"), mode}}).status,
            200);
    }
    // Building the request by hand keeps the fixture from adding its usual key or session headers.
    Reply runtimeConfig() {
        // As the application asks: a GET without any key or session.
        return backend.request("GET", backend.url() + QStringLiteral("/functions/v1/zennara-runtime-config"));
    }
    // A reply without an object under "config" gives an empty object, so the checks that follow
    // fail on missing values instead of crashing.
    static QJsonObject config(const Reply& reply) {
        return reply.object().value(QLatin1String("config")).toObject();
    }
};

TEST_F(FunctionsTest, RuntimeConfigurationNamesThisBackendAndItsPublishableKey) {
    const Reply reply = runtimeConfig();
    ASSERT_EQ(reply.status, 200);
    // Compared exactly, so the URL must match with no trailing slash and no case change; the url_*
    // modes below break each of these on purpose.
    EXPECT_EQ(config(reply).value(QLatin1String("SUPABASE_URL")).toString(), backend.url());
    const QString key = config(reply).value(QLatin1String("SUPABASE_PUBLISHABLE_KEY")).toString();
    EXPECT_EQ(key.toUtf8(), backend.publishableKey());
    // The whole key is the 15-character prefix plus exactly 32 letters or digits, 47 characters in
    // all.
    EXPECT_THAT(key.toStdString(), ::testing::MatchesRegex("sb_publishable_[A-Za-z0-9]{32}"));
    // The anon key is a token whose payload carries the role claim; in normal mode that role must
    // be anon.
    EXPECT_EQ(payloadOf(config(reply).value(QLatin1String("SUPABASE_ANON_KEY")).toString())
                  .value(QLatin1String("role")),
              QLatin1String("anon"));
}

// Each setMode replaces the previous mode, so every check reads only the mode set just before it.
TEST_F(FunctionsTest, TestModesServeEachFaultyConfiguration) {
    setMode(QStringLiteral("status_500"));
    EXPECT_EQ(runtimeConfig().status, 500);
    setMode(QStringLiteral("status_204"));
    EXPECT_EQ(runtimeConfig().status, 204);
    setMode(QStringLiteral("json_array"));
    // json_array: the body parses as JSON but its top level is an array, so there is no config
    // object to read.
    EXPECT_TRUE(runtimeConfig().json().isArray());
    setMode(QStringLiteral("not_json"));
    // not_json: the body does not parse at all, which makes json() null.
    EXPECT_TRUE(runtimeConfig().json().isNull());
    setMode(QStringLiteral("url_trailing_slash"));
    EXPECT_EQ(config(runtimeConfig()).value(QLatin1String("SUPABASE_URL")).toString(),
              backend.url() + QLatin1Char('/'));
    setMode(QStringLiteral("url_double_slash"));
    EXPECT_EQ(config(runtimeConfig()).value(QLatin1String("SUPABASE_URL")).toString(),
              backend.url() + QLatin1String("//"));
    // url_case changes only letter case: unequal as written, equal once both sides are lowered.
    setMode(QStringLiteral("url_case"));
    const QString cased = config(runtimeConfig()).value(QLatin1String("SUPABASE_URL")).toString();
    EXPECT_NE(cased, backend.url());
    EXPECT_EQ(cased.toLower(), backend.url().toLower());
    // publishable_null: the publishable key is JSON null while the anon key is still present with
    // role anon.
    setMode(QStringLiteral("publishable_null"));
    Reply reply = runtimeConfig();
    EXPECT_TRUE(config(reply).value(QLatin1String("SUPABASE_PUBLISHABLE_KEY")).isNull());
    EXPECT_EQ(payloadOf(config(reply).value(QLatin1String("SUPABASE_ANON_KEY")).toString())
                  .value(QLatin1String("role")),
              QLatin1String("anon"));
    // service_role_key: the publishable key is null again, but the anon key field carries a token
    // whose role is service_role.
    setMode(QStringLiteral("service_role_key"));
    reply = runtimeConfig();
    EXPECT_TRUE(config(reply).value(QLatin1String("SUPABASE_PUBLISHABLE_KEY")).isNull());
    EXPECT_EQ(payloadOf(config(reply).value(QLatin1String("SUPABASE_ANON_KEY")).toString())
                  .value(QLatin1String("role")),
              QLatin1String("service_role"));
    setMode(QStringLiteral("short_key"));
    // The short_key mode's publishable key is 24 characters, against 47 in normal mode.
    EXPECT_EQ(config(runtimeConfig()).value(QLatin1String("SUPABASE_PUBLISHABLE_KEY")).toString().size(), 24);
    // A mode name the admin endpoint does not know is refused with 400.
    EXPECT_EQ(backend
                  .admin(QStringLiteral("/test/v1/runtime-config"),
                         {{QLatin1String("mode"), QLatin1String("bogus")}})
                  .status,
              400);
}

TEST_F(FunctionsTest, InvitationEmailIsSentOncePerSendIdentifier) {
    // Takes the first row for the invited address, with columns id then workspace_id; if no row
    // matches, the empty list fails the size check below.
    const QStringList invitation =
        backend
            .sql(QStringLiteral("select id, workspace_id from ardisto.invitations where email = $1"),
                 {QStringLiteral("nadia.invite@example.test")})
            .value(0);
    ASSERT_EQ(invitation.size(), 2);
    // Only send_id and entity_id vary between the calls below; workspace, kind and purpose stay
    // fixed.
    const auto body = [&](const QString& sendId, const QString& id) {
        return QJsonDocument(QJsonObject{{QLatin1String("workspace_id"), invitation[1]},
                                         {QLatin1String("kind"), QLatin1String("invite")},
                                         {QLatin1String("entity_id"), id},
                                         {QLatin1String("send_id"), sendId},
                                         {QLatin1String("purpose"), QLatin1String("invitation")}})
            .toJson(QJsonDocument::Compact);
    };
    const QString path = QStringLiteral("/functions/v1/pendrix-limited-invitation");
    const QString sendId = randomUuid();
    const QByteArray owner = backend.accessToken(QStringLiteral("clarisse.owner@example.test"));

    // Refusals run before any send: no token gives 401, the same send id in upper case gives 400,
    // an unknown entity id gives 404, and a token of a user who is not the owner gives 403.
    EXPECT_EQ(backend.api("POST", path, body(sendId, invitation[0])).status, 401);
    EXPECT_EQ(backend.api("POST", path, body(sendId.toUpper(), invitation[0]), owner).status, 400);
    EXPECT_EQ(backend.api("POST", path, body(sendId, randomUuid()), owner).status, 404);
    EXPECT_EQ(backend
                  .api("POST", path, body(sendId, invitation[0]),
                       backend.accessToken(QStringLiteral("aicha.courier@example.test")))
                  .status,
              403);

    // Mail is counted per recipient, so the only expected change is the one accepted send below.
    const qint64 before = backend.mailCount(QStringLiteral("nadia.invite@example.test"));
    const Reply sent = backend.api("POST", path, body(sendId, invitation[0]), owner);
    ASSERT_EQ(sent.status, 200) << sent.body.constData();
    EXPECT_EQ(sent.object(),
              (QJsonObject{{QLatin1String("accepted"), true}, {QLatin1String("send_id"), sendId}}));
    EXPECT_EQ(backend.mailCount(QStringLiteral("nadia.invite@example.test")), before + 1);
    // The same send id again returns the identical body and sends no second mail; the count stays
    // at before + 1.
    const Reply repeated = backend.api("POST", path, body(sendId, invitation[0]), owner);
    EXPECT_EQ(repeated.object(), sent.object());
    EXPECT_EQ(backend.mailCount(QStringLiteral("nadia.invite@example.test")), before + 1);
}

} // namespace
