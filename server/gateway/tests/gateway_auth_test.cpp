// /auth/v1 against the running local backend: sessions, codes, errors in both shapes, token checks.
#include "backend_fixture.h"
#include "jwt.h"

#include <QDateTime>
#include <QJsonArray>
#include <QThread>
#include <gmock/gmock.h>

namespace {

using Reply = BackendFixture::Reply;

// Compact serialisation, used for all request bodies in these tests.
QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject claimsOf(const QString& token) {
    // Takes the middle, payload segment and decodes it without checking the signature. A string
    // with no dots gives an empty segment and so an empty object.
    const QByteArray payload = token.toUtf8().split('.').value(1);
    return QJsonDocument::fromJson(QByteArray::fromBase64(payload, QByteArray::Base64UrlEncoding)).object();
}

// All tests share the singleton and its database. Tests that create or change accounts use
// uniqueEmail addresses; others act on seeded demo addresses.
class AuthTest : public ::testing::Test {
protected:
    BackendFixture& backend = BackendFixture::instance();

    Reply post(const QString& path, const QJsonObject& body, BackendFixture::Headers headers = {}) {
        // Every auth call here goes through api with no bearer token, so only the publishable key
        // is sent.
        return backend.api("POST", QStringLiteral("/auth/v1/") + path, json(body), {}, headers);
    }
    Reply password(const QString& email, const QString& secret, BackendFixture::Headers headers = {}) {
        // The password grant. headers lets a test add the version header that picks the newer
        // error shape.
        return post(QStringLiteral("token?grant_type=password"),
                    {{QLatin1String("email"), email}, {QLatin1String("password"), secret}}, headers);
    }
    // Signs up a new address and confirms it with the e-mailed code; answers the session.
    QJsonObject newConfirmedAccount(const QString& email, const QString& secret) {
        const Reply signup = post(
            QStringLiteral("signup"),
            {{QLatin1String("email"), email},
             {QLatin1String("password"), secret},
             {QLatin1String("data"), QJsonObject{{QLatin1String("first_name"), QLatin1String("Ada")},
                                                 {QLatin1String("last_name"), QLatin1String("Byron")}}}});
        // EXPECT rather than ASSERT because ASSERT_* only works in functions returning void. After
        // a failure the steps continue, and verify is sent an empty code.
        EXPECT_EQ(signup.status, 200) << signup.body.constData();
        // Read right after signup, so the newest mail for this fresh address is its confirmation
        // code.
        const auto code = backend.latestCode(email);
        EXPECT_TRUE(code.has_value());
        const Reply verified =
            post(QStringLiteral("verify"), {{QLatin1String("email"), email},
                                            {QLatin1String("token"), code.value_or(QString())},
                                            {QLatin1String("type"), QLatin1String("signup")}});
        EXPECT_EQ(verified.status, 200) << verified.body.constData();
        return verified.object();
    }
};

TEST_F(AuthTest, PasswordSignInAnswersASessionWithAVerifiableToken) {
    // A seeded, already confirmed address with the shared demo password.
    const Reply reply = password(QStringLiteral("jean.courier@example.test"), backend.demoPassword());
    ASSERT_EQ(reply.status, 200) << reply.body.constData();
    const QJsonObject session = reply.object();
    EXPECT_EQ(session.value(QLatin1String("token_type")).toString(), QLatin1String("bearer"));
    // 3600 seconds, a one-hour lifetime. expires_at is checked below as an absolute time in the
    // future.
    EXPECT_EQ(session.value(QLatin1String("expires_in")).toInt(), 3600);
    EXPECT_GT(session.value(QLatin1String("expires_at")).toDouble(),
              double(QDateTime::currentSecsSinceEpoch()));
    EXPECT_FALSE(session.value(QLatin1String("refresh_token")).toString().isEmpty());
    const QJsonObject user = session.value(QLatin1String("user")).toObject();
    EXPECT_EQ(user.value(QLatin1String("email")).toString(), QLatin1String("jean.courier@example.test"));
    EXPECT_TRUE(user.value(QLatin1String("email_confirmed_at")).isString());
    EXPECT_EQ(
        user.value(QLatin1String("user_metadata")).toObject().value(QLatin1String("first_name")).toString(),
        QLatin1String("Jean"));

    const QString token = session.value(QLatin1String("access_token")).toString();
    // Verifies with the gateway's own key at the current time. The test counts an engaged token as
    // success.
    const Jwt::Outcome verified =
        Jwt::verify(token.toUtf8(), backend.jwtSecret(), QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(verified.token.has_value());
    const QJsonObject claims = verified.token->claims;
    EXPECT_EQ(claims.value(QLatin1String("aud")).toString(),
              QLatin1String("authenticated")); // a string, not a list
    EXPECT_EQ(claims.value(QLatin1String("role")).toString(), QLatin1String("authenticated"));
    // sub must equal the user id in the same answer, tying the token to the returned user.
    EXPECT_EQ(claims.value(QLatin1String("sub")).toString(), user.value(QLatin1String("id")).toString());
    EXPECT_FALSE(claims.value(QLatin1String("session_id")).toString().isEmpty());
}

TEST_F(AuthTest, RefusalsUseTheShapeTheClientAskedFor) {
    // A known address with the wrong password, in the versioned shape: {code, message}, the
    // version echoed back and the code repeated in x-sb-error-code.
    const Reply versioned =
        password(QStringLiteral("jean.courier@example.test"), QStringLiteral("wrong password"),
                 {{"X-Supabase-Api-Version", "2024-01-01"}});
    EXPECT_EQ(versioned.status, 400);
    EXPECT_EQ(versioned.object(),
              (QJsonObject{{QLatin1String("code"), QLatin1String("invalid_credentials")},
                           {QLatin1String("message"), QLatin1String("Invalid login credentials")}}));
    EXPECT_EQ(versioned.header("x-supabase-api-version"), "2024-01-01");
    EXPECT_EQ(versioned.header("x-sb-error-code"), "invalid_credentials");

    // An unknown address without the version header gets the legacy shape {code: 400, error_code,
    // msg}. It reports invalid_credentials just like the wrong password above.
    const Reply legacy = password(QStringLiteral("nobody@example.test"), QStringLiteral("whatever"));
    EXPECT_EQ(legacy.status, 400);
    EXPECT_EQ(legacy.object(),
              (QJsonObject{{QLatin1String("code"), 400},
                           {QLatin1String("error_code"), QLatin1String("invalid_credentials")},
                           {QLatin1String("msg"), QLatin1String("Invalid login credentials")}}));

    // The body is cut off mid-object, so it fails to parse and gets error_code bad_json.
    const Reply badJson =
        backend.api("POST", QStringLiteral("/auth/v1/token?grant_type=password"), "{\"email\":");
    EXPECT_EQ(badJson.status, 400);
    EXPECT_EQ(badJson.object().value(QLatin1String("error_code")).toString(), QLatin1String("bad_json"));

    // A refresh grant with no token answers in a third, OAuth-style shape: error and
    // error_description.
    const Reply noToken = post(QStringLiteral("token?grant_type=refresh_token"), {});
    EXPECT_EQ(noToken.status, 400);
    EXPECT_EQ(noToken.object(),
              (QJsonObject{{QLatin1String("error"), QLatin1String("invalid_request")},
                           {QLatin1String("error_description"), QLatin1String("refresh_token required")}}));
}

TEST_F(AuthTest, ClientKeyIsRequiredAndChecked) {
    const QByteArray body = json({{QLatin1String("email"), QLatin1String("a@example.test")},
                                  {QLatin1String("password"), QLatin1String("x")}});
    // Sent with request() directly so that no apikey header is added.
    const Reply missing =
        backend.request("POST", backend.url() + QStringLiteral("/auth/v1/token?grant_type=password"), body);
    EXPECT_EQ(missing.status, 401);
    EXPECT_EQ(missing.object().value(QLatin1String("message")).toString(),
              QLatin1String("No API key found in request"));
    const Reply wrong =
        backend.request("POST", backend.url() + QStringLiteral("/auth/v1/token?grant_type=password"), body,
                        {{"apikey", "sb_publishable_" + QByteArray(32, 'x')}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.object().value(QLatin1String("message")).toString(), QLatin1String("Invalid API key"));
    // The anon key is accepted, so the refusal moves on to the credentials and becomes a 400
    // instead of a 401.
    const Reply anonKey =
        backend.request("POST", backend.url() + QStringLiteral("/auth/v1/token?grant_type=password"), body,
                        {{"apikey", backend.anonKey()}});
    EXPECT_EQ(anonKey.status, 400); // accepted key, refused credentials
}

TEST_F(AuthTest, EmailCodeSignInIsLimitedPerAddressAndCodesAreSingleUse) {
    const QString email = QStringLiteral("samuel.manager@example.test");
    // Asks for an e-mailed code for a seeded address. The answer is an empty object either way.
    const Reply requested =
        post(QStringLiteral("otp"), {{QLatin1String("email"), email},
                                     {QLatin1String("create_user"), true},
                                     {QLatin1String("gotrue_meta_security"), QJsonObject()}});
    ASSERT_EQ(requested.status, 200) << requested.body.constData();
    EXPECT_EQ(requested.object(), QJsonObject());
    const auto code = backend.latestCode(email);
    ASSERT_TRUE(code.has_value());
    EXPECT_THAT(code->toStdString(), ::testing::MatchesRegex("[0-9]{6}"));

    // A second request straight away exceeds the per-address limit. The versioned header makes the
    // answer carry code rather than error_code.
    const Reply again = post(QStringLiteral("otp"), {{QLatin1String("email"), email}},
                             {{"X-Supabase-Api-Version", "2024-01-01"}});
    EXPECT_EQ(again.status, 429);
    EXPECT_EQ(again.object().value(QLatin1String("code")).toString(),
              QLatin1String("over_email_send_rate_limit"));

    // Chosen so it always differs from the real code: if the real code is 000000, 000001 is sent.
    const QString wrongCode =
        *code == QLatin1String("000000") ? QStringLiteral("000001") : QStringLiteral("000000");
    const Reply wrong = post(QStringLiteral("verify"), {{QLatin1String("email"), email},
                                                        {QLatin1String("token"), wrongCode},
                                                        {QLatin1String("type"), QLatin1String("email")}});
    // A wrong code is refused with 403 and error_code otp_expired.
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(wrong.object().value(QLatin1String("error_code")).toString(), QLatin1String("otp_expired"));

    const QJsonObject verify{{QLatin1String("email"), email},
                             {QLatin1String("token"), *code},
                             {QLatin1String("type"), QLatin1String("email")}};
    const Reply session = post(QStringLiteral("verify"), verify);
    ASSERT_EQ(session.status, 200) << session.body.constData();
    const QString token = session.object().value(QLatin1String("access_token")).toString();
    // The first amr entry names how the session was obtained: otp for an e-mailed code.
    EXPECT_EQ(claimsOf(token)
                  .value(QLatin1String("amr"))
                  .toArray()
                  .first()
                  .toObject()
                  .value(QLatin1String("method")),
              QLatin1String("otp"));
    EXPECT_EQ(post(QStringLiteral("verify"), verify).status, 403); // used
}

TEST_F(AuthTest, SignUpSendsACodeAndVerificationConfirmsTheAddress) {
    const QString email = uniqueEmail(QStringLiteral("signup"));
    const Reply signup =
        post(QStringLiteral("signup"),
             {{QLatin1String("email"), email},
              {QLatin1String("password"), QLatin1String("s3cret-password")},
              {QLatin1String("data"), QJsonObject{{QLatin1String("first_name"), QStringLiteral("Zoé")},
                                                  {QLatin1String("last_name"), QLatin1String("Invite")}}},
              {QLatin1String("code_challenge"), QJsonValue()},
              {QLatin1String("code_challenge_method"), QJsonValue()}});
    ASSERT_EQ(signup.status, 200) << signup.body.constData();
    // Without confirmation there is no session and no confirmation time.
    EXPECT_FALSE(signup.object().contains(QLatin1String("access_token")));
    EXPECT_FALSE(signup.object().contains(QLatin1String("email_confirmed_at")));
    // The correct password is still refused until the address is confirmed.
    EXPECT_EQ(password(email, QStringLiteral("s3cret-password"))
                  .object()
                  .value(QLatin1String("error_code"))
                  .toString(),
              QLatin1String("email_not_confirmed"));

    const auto code = backend.latestCode(email);
    ASSERT_TRUE(code.has_value());
    const Reply verified = post(QStringLiteral("verify"), {{QLatin1String("email"), email},
                                                           {QLatin1String("token"), *code},
                                                           {QLatin1String("type"), QLatin1String("signup")}});
    ASSERT_EQ(verified.status, 200) << verified.body.constData();
    const QJsonObject user = verified.object().value(QLatin1String("user")).toObject();
    EXPECT_TRUE(user.value(QLatin1String("email_confirmed_at")).isString());
    EXPECT_EQ(
        user.value(QLatin1String("user_metadata")).toObject().value(QLatin1String("first_name")).toString(),
        QStringLiteral("Zoé"));
    // After confirmation the password chosen at signup works.
    EXPECT_EQ(password(email, QStringLiteral("s3cret-password")).status, 200);

    // Signing up again with a confirmed address tells nothing and sends nothing.
    const qint64 mails = backend.mailCount(email);
    // The address is confirmed, so this gets 200 with an empty identities list. The unchanged mail
    // count shows no mail went out.
    const Reply repeated =
        post(QStringLiteral("signup"),
             {{QLatin1String("email"), email}, {QLatin1String("password"), QLatin1String("another-one")}});
    EXPECT_EQ(repeated.status, 200);
    EXPECT_EQ(repeated.object().value(QLatin1String("identities")).toArray().size(), 0);
    EXPECT_EQ(backend.mailCount(email), mails);

    // A fresh address, so the refusal can only come from the three-character password.
    const Reply weak = post(QStringLiteral("signup"),
                            {{QLatin1String("email"), uniqueEmail(QStringLiteral("weak"))},
                             {QLatin1String("password"), QLatin1String("abc")}},
                            {{"X-Supabase-Api-Version", "2024-01-01"}});
    EXPECT_EQ(weak.status, 422);
    EXPECT_EQ(weak.object().value(QLatin1String("code")).toString(), QLatin1String("weak_password"));
}

TEST_F(AuthTest, RefreshRotatesTheTokenAndSignOutEndsTheSession) {
    const QString email = uniqueEmail(QStringLiteral("refresh"));
    const QJsonObject first = newConfirmedAccount(email, QStringLiteral("first-password"));
    const QString refresh = first.value(QLatin1String("refresh_token")).toString();
    // Each rotation must return a new refresh token.
    const Reply rotated =
        post(QStringLiteral("token?grant_type=refresh_token"), {{QLatin1String("refresh_token"), refresh}});
    ASSERT_EQ(rotated.status, 200) << rotated.body.constData();
    const QString next = rotated.object().value(QLatin1String("refresh_token")).toString();
    EXPECT_NE(next, refresh);
    // A retry right after the rotation (its answer lost) gets a valid pair instead of a sign-out.
    const Reply retried =
        post(QStringLiteral("token?grant_type=refresh_token"), {{QLatin1String("refresh_token"), refresh}});
    ASSERT_EQ(retried.status, 200) << retried.body.constData();
    const QString sibling = retried.object().value(QLatin1String("refresh_token")).toString();
    // The retry gets a new token, not a replay of the pair already issued.
    EXPECT_NE(sibling, next);

    // Another device's session ends with the password change below.
    const Reply otherDevice = password(email, QStringLiteral("first-password"));
    // A second session, opened with the old password, on the same account.
    ASSERT_EQ(otherDevice.status, 200) << otherDevice.body.constData();

    // The access token from the rotated pair belongs to the original session.
    const QByteArray access = rotated.object().value(QLatin1String("access_token")).toString().toUtf8();
    const Reply user = backend.api("GET", QStringLiteral("/auth/v1/user"), {}, access);
    ASSERT_EQ(user.status, 200);
    EXPECT_EQ(user.object().value(QLatin1String("email")).toString(), email); // the user at top level

    const Reply changed =
        backend.api("PUT", QStringLiteral("/auth/v1/user"),
                    json({{QLatin1String("password"), QLatin1String("second-password")}}), access);
    EXPECT_EQ(changed.status, 200) << changed.body.constData();
    // Setting the password it already has gives 422 same_password.
    const Reply same =
        backend.api("PUT", QStringLiteral("/auth/v1/user"),
                    json({{QLatin1String("password"), QLatin1String("second-password")}}), access);
    EXPECT_EQ(same.status, 422);
    EXPECT_EQ(same.object().value(QLatin1String("error_code")).toString(), QLatin1String("same_password"));
    // Only the new password signs in now.
    EXPECT_EQ(password(email, QStringLiteral("first-password")).status, 400);
    EXPECT_EQ(password(email, QStringLiteral("second-password")).status, 200);
    // The password change ended the second session. The changing session still works, as the
    // logout below shows.
    const Reply otherRefresh =
        post(QStringLiteral("token?grant_type=refresh_token"),
             {{QLatin1String("refresh_token"), otherDevice.object().value(QLatin1String("refresh_token"))}});
    EXPECT_EQ(otherRefresh.status, 400);
    EXPECT_EQ(otherRefresh.object().value(QLatin1String("error_code")).toString(),
              QLatin1String("session_not_found"));

    // A global logout answers 204 with no body.
    EXPECT_EQ(backend.api("POST", QStringLiteral("/auth/v1/logout?scope=global"), {}, access).status, 204);
    // The token is still well signed, but its session is gone, so it gets 403 session_not_found.
    const Reply afterLogout = backend.api("GET", QStringLiteral("/auth/v1/user"), {}, access);
    EXPECT_EQ(afterLogout.status, 403);
    EXPECT_EQ(afterLogout.object().value(QLatin1String("error_code")).toString(),
              QLatin1String("session_not_found"));
    // The latest refresh token of the logged-out session is refused as well.
    EXPECT_EQ(post(QStringLiteral("token?grant_type=refresh_token"), {{QLatin1String("refresh_token"), next}})
                  .status,
              400);
}

TEST_F(AuthTest, ATokenUsedAgainAfterTheReuseIntervalEndsItsSession) {
    // A seeded address signed in with the demo password.
    const QJsonObject session = backend.signIn(QStringLiteral("aicha.courier@example.test"));
    const QString first = session.value(QLatin1String("refresh_token")).toString();
    const Reply rotated =
        post(QStringLiteral("token?grant_type=refresh_token"), {{QLatin1String("refresh_token"), first}});
    ASSERT_EQ(rotated.status, 200) << rotated.body.constData();
    // As if the rotation happened a minute ago.
    backend.sql(QStringLiteral("update auth.refresh_tokens set rotated_at = rotated_at - interval '1 minute' "
                               "where session_id = $1::uuid"),
                {claimsOf(session.value(QLatin1String("access_token")).toString())
                     .value(QLatin1String("session_id"))
                     .toString()});
    // Ageing rotated_at by a minute avoids a real wait. Reusing the first token now falls outside
    // the retry window and is refused.
    const Reply reused =
        post(QStringLiteral("token?grant_type=refresh_token"), {{QLatin1String("refresh_token"), first}});
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.object().value(QLatin1String("error_code")).toString(),
              QLatin1String("refresh_token_already_used"));
    // The reuse ends the whole session, so even the token issued by the rotation fails with
    // session_not_found.
    const Reply child =
        post(QStringLiteral("token?grant_type=refresh_token"),
             {{QLatin1String("refresh_token"), rotated.object().value(QLatin1String("refresh_token"))}});
    EXPECT_EQ(child.status, 400);
    EXPECT_EQ(child.object().value(QLatin1String("error_code")).toString(),
              QLatin1String("session_not_found"));
}

TEST_F(AuthTest, ASecondSignUpBeforeConfirmationCannotTakeTheAccount) {
    const QString email = uniqueEmail(QStringLiteral("takeover"));
    // The owner signs up first and receives a confirmation code.
    ASSERT_EQ(post(QStringLiteral("signup"), {{QLatin1String("email"), email},
                                              {QLatin1String("password"), QLatin1String("owner-password")}})
                  .status,
              200);
    const auto ownerCode = backend.latestCode(email);
    ASSERT_TRUE(ownerCode.has_value());
    // Past the one-code-per-minute limit, a stranger signs up with the same address.
    backend.sql(
        QStringLiteral("update auth.one_time_codes set created_at = created_at - interval '2 minutes' "
                       "where email = $1"),
        {email});
    // After the codes are aged in the database, the stranger's signup passes the
    // one-code-per-minute limit and still answers 200.
    const Reply stranger =
        post(QStringLiteral("signup"), {{QLatin1String("email"), email},
                                        {QLatin1String("password"), QLatin1String("stranger-password")}});
    ASSERT_EQ(stranger.status, 200) << stranger.body.constData();
    EXPECT_NE(backend.latestCode(email), ownerCode); // the confirmation is sent again

    // The owner's first code still confirms the address.
    const Reply confirmed =
        post(QStringLiteral("verify"), {{QLatin1String("email"), email},
                                        {QLatin1String("token"), *ownerCode},
                                        {QLatin1String("type"), QLatin1String("signup")}});
    ASSERT_EQ(confirmed.status, 200) << confirmed.body.constData();
    // The stranger's signup did not replace the password; only the owner's works.
    EXPECT_EQ(password(email, QStringLiteral("stranger-password")).status, 400);
    EXPECT_EQ(password(email, QStringLiteral("owner-password")).status, 200);
}

TEST_F(AuthTest, AnAccountCreatedByACodeKeepsTheRequestMetadata) {
    const QString email = uniqueEmail(QStringLiteral("otp-new"));
    // create_user lets a code create the account, and data must be stored as its metadata.
    const Reply requested =
        post(QStringLiteral("otp"),
             {{QLatin1String("email"), email},
              {QLatin1String("create_user"), true},
              {QLatin1String("data"), QJsonObject{{QLatin1String("first_name"), QStringLiteral("Noé")}}}});
    ASSERT_EQ(requested.status, 200) << requested.body.constData();
    const auto code = backend.latestCode(email);
    ASSERT_TRUE(code.has_value());
    const Reply session = post(QStringLiteral("verify"), {{QLatin1String("email"), email},
                                                          {QLatin1String("token"), *code},
                                                          {QLatin1String("type"), QLatin1String("email")}});
    ASSERT_EQ(session.status, 200) << session.body.constData();
    EXPECT_EQ(session.object()
                  .value(QLatin1String("user"))
                  .toObject()
                  .value(QLatin1String("user_metadata"))
                  .toObject()
                  .value(QLatin1String("first_name"))
                  .toString(),
              QStringLiteral("Noé"));
}

TEST_F(AuthTest, UserEndpointRefusesMissingForgedAndExpiredTokens) {
    // No bearer token: 401 no_authorization.
    const Reply missing = backend.api("GET", QStringLiteral("/auth/v1/user"));
    EXPECT_EQ(missing.status, 401);
    EXPECT_EQ(missing.object().value(QLatin1String("error_code")).toString(),
              QLatin1String("no_authorization"));

    const QByteArray token = backend.accessToken(QStringLiteral("aicha.courier@example.test"));
    // Starts from a real token's claims, so only exp, and later the key, differ from a valid
    // token.
    QJsonObject claims = claimsOf(QString::fromUtf8(token));
    claims.insert(QLatin1String("exp"), double(QDateTime::currentSecsSinceEpoch() - 10));
    // Signed with the right key but expired 10 seconds ago: 403 bad_jwt.
    const Reply expired =
        backend.api("GET", QStringLiteral("/auth/v1/user"), {}, Jwt::sign(claims, backend.jwtSecret()));
    EXPECT_EQ(expired.status, 403);
    EXPECT_EQ(expired.object().value(QLatin1String("error_code")).toString(), QLatin1String("bad_jwt"));

    claims.insert(QLatin1String("exp"), double(QDateTime::currentSecsSinceEpoch() + 600));
    // Valid for another 600 seconds but signed with a different key, so the signature check alone
    // refuses it.
    const Reply forged =
        backend.api("GET", QStringLiteral("/auth/v1/user"), {}, Jwt::sign(claims, "not the key"));
    EXPECT_EQ(forged.status, 403);
}

TEST_F(AuthTest, RecoveryAnswersAlikeForKnownAndUnknownAddresses) {
    const QString unknown = uniqueEmail(QStringLiteral("unknown"));
    // An unknown address gets 200 and no mail is sent.
    const Reply forUnknown = post(QStringLiteral("recover"), {{QLatin1String("email"), unknown}});
    EXPECT_EQ(forUnknown.status, 200);
    EXPECT_EQ(backend.mailCount(unknown), 0);

    const QString email = uniqueEmail(QStringLiteral("recover"));
    newConfirmedAccount(email, QStringLiteral("forgotten-password"));
    const Reply forKnown = post(QStringLiteral("recover"), {{QLatin1String("email"), email}});
    EXPECT_EQ(forKnown.status, 200);
    // The known address gets a byte-for-byte identical body, so the answer does not reveal whether
    // an account exists.
    EXPECT_EQ(forKnown.body, forUnknown.body);
    const auto code = backend.latestCode(email);
    ASSERT_TRUE(code.has_value());
    // A recovery code gives a full session. Its token can then set a new password without the old
    // one.
    const Reply session =
        post(QStringLiteral("verify"), {{QLatin1String("email"), email},
                                        {QLatin1String("token"), *code},
                                        {QLatin1String("type"), QLatin1String("recovery")}});
    ASSERT_EQ(session.status, 200) << session.body.constData();
    const QByteArray access = session.object().value(QLatin1String("access_token")).toString().toUtf8();
    EXPECT_EQ(backend
                  .api("PUT", QStringLiteral("/auth/v1/user"),
                       json({{QLatin1String("password"), QLatin1String("remembered-password")}}), access)
                  .status,
              200);
    EXPECT_EQ(password(email, QStringLiteral("remembered-password")).status, 200);
}

} // namespace
