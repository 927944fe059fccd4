// /rest/v1/rpc against the running local backend: resolution, argument conversion, roles and claims,
// errors by SQLSTATE, body cap, fault hooks and concurrency.
#include "backend_fixture.h"
#include "jwt.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>
#include <gmock/gmock.h>

namespace {

using Reply = BackendFixture::Reply;

class RpcTest : public ::testing::Test {
protected:
    // Every test reaches the same backend through the fixture's single instance rather than
    // starting its own.
    BackendFixture& backend = BackendFixture::instance();

    // Calls a function with the schema fixed to "public". With the default empty token the call
    // goes out without a user session, which the whoami test shows is answered as the anon role.
    Reply probe(const QString& function, const QJsonObject& args, const QByteArray& token = {}) {
        return backend.rpc(function, args, token, QStringLiteral("public"));
    }
    // Reads a JWT's claims without checking its signature: the middle dot-separated segment is
    // base64url-decoded and parsed. A token with no second segment gives an empty QByteArray,
    // which fails to parse and yields an empty object. It is used to copy real claims into forged
    // or altered tokens.
    QJsonObject claimsOf(const QByteArray& token) {
        return QJsonDocument::fromJson(
                   QByteArray::fromBase64(token.split('.').value(1), QByteArray::Base64UrlEncoding))
            .object();
    }
};

// Each way of failing to resolve a function is answered the same: an unknown name, argument names
// matching no signature, or a schema that is not served. The answer is 404 with PGRST202 and an
// error body that also carries details and hint keys.
TEST_F(RpcTest, UnknownFunctionsArgumentsAndSchemasAnswerPgrst202) {
    const QByteArray token = backend.accessToken(QStringLiteral("jean.courier@example.test"));
    const Reply unknown = backend.rpc(QStringLiteral("trevando_nothing_v1"), {}, token);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.object().value(QLatin1String("code")).toString(), QLatin1String("PGRST202"));
    EXPECT_TRUE(unknown.object().contains(QLatin1String("details")));
    EXPECT_TRUE(unknown.object().contains(QLatin1String("hint")));

    // An argument key x that no signature takes makes the lookup fail by name rather than being
    // ignored. The message spells out the schema searched, ardisto, and the argument names
    // received.
    const Reply extraKey =
        backend.rpc(QStringLiteral("trevando_context_v1"), {{QLatin1String("x"), 1}}, token);
    EXPECT_EQ(extraKey.status, 404);
    EXPECT_EQ(extraKey.object().value(QLatin1String("code")).toString(), QLatin1String("PGRST202"));
    EXPECT_EQ(
        extraKey.object().value(QLatin1String("message")).toString(),
        QLatin1String("Could not find the function ardisto.trevando_context_v1(x) in the schema cache"));

    // Arguments are matched by name. t alone is not enough, whereas n with t does resolve, as the
    // wrong-type case below shows by reaching a conversion error. So a missing n makes the
    // signature unknown rather than defaulted.
    const Reply missingArgument =
        probe(QStringLiteral("gateway_probe_echo"), {{QLatin1String("t"), QLatin1String("x")}});
    EXPECT_EQ(missingArgument.object().value(QLatin1String("code")).toString(), QLatin1String("PGRST202"));

    // The same function name is tried in schemas that are not served. Each must answer exactly
    // like a nonexistent function, so the reply does not tell whether such a function exists
    // there.
    for (const QString& schema :
         {QStringLiteral("trevando_test"), QStringLiteral("auth"), QStringLiteral("pg_catalog")}) {
        const Reply hidden = backend.rpc(QStringLiteral("outbox"),
                                         {{QLatin1String("p_email"), QLatin1String("a@b.c")}}, token, schema);
        EXPECT_EQ(hidden.status, 404) << qPrintable(schema);
        EXPECT_EQ(hidden.object().value(QLatin1String("code")).toString(), QLatin1String("PGRST202"));
    }
}

TEST_F(RpcTest, ArgumentsAreConvertedByTheirDeclaredTypes) {
    // The body is sent as raw text, not built from a QJsonObject. 9007199254740993 is 2^53 + 1,
    // the first integer a double cannot hold, and passing it through a double would turn it into
    // 9007199254740992. The escaped quotes, accent and date check that text and date values also
    // arrive unchanged.
    const Reply echoed =
        backend.api("POST", QStringLiteral("/rest/v1/rpc/gateway_probe_echo"),
                    R"({"n":9007199254740993,"t":"été \"quoted\"","j":null,"d":"2024-05-15"})", {},
                    {{"Content-Profile", "public"}});
    ASSERT_EQ(echoed.status, 200) << echoed.body.constData();
    const QJsonObject result = echoed.object();
    EXPECT_EQ(result.value(QLatin1String("n")).toString(),
              QLatin1String("9007199254740993")); // no double rounding
    EXPECT_EQ(result.value(QLatin1String("t")).toString(), QStringLiteral("été \"quoted\""));
    EXPECT_TRUE(result.value(QLatin1String("j_is_null")).toBool()); // JSON null is SQL NULL
    EXPECT_EQ(result.value(QLatin1String("d")).toString(), QLatin1String("2024-05-15"));

    // A nested object given for j is passed through as JSON and comes back with the same
    // structure.
    const Reply object = probe(QStringLiteral("gateway_probe_echo"),
                               {{QLatin1String("n"), 1},
                                {QLatin1String("t"), QLatin1String("x")},
                                {QLatin1String("j"), QJsonObject{{QLatin1String("k"), QJsonArray{1, 2}}}}});
    EXPECT_EQ(object.object().value(QLatin1String("j")).toObject().value(QLatin1String("k")).toArray(),
              (QJsonArray{1, 2}));

    // "twelve" for n, which takes a number, gets through resolution but fails conversion in the
    // database. The database's SQLSTATE comes back with status 400.
    const Reply wrongType =
        probe(QStringLiteral("gateway_probe_echo"),
              {{QLatin1String("n"), QLatin1String("twelve")}, {QLatin1String("t"), QLatin1String("x")}});
    EXPECT_EQ(wrongType.status, 400);
    EXPECT_EQ(wrongType.object().value(QLatin1String("code")).toString(), QLatin1String("22P02"));

    // A body cut off after the first key is unparsable JSON and is refused with 400 and the
    // gateway's own code PGRST102, not a SQLSTATE.
    const Reply badJson = backend.api("POST", QStringLiteral("/rest/v1/rpc/gateway_probe_void"),
                                      "{\"n\":", {}, {{"Content-Profile", "public"}});
    EXPECT_EQ(badJson.status, 400);
    EXPECT_EQ(badJson.object().value(QLatin1String("code")).toString(), QLatin1String("PGRST102"));
}

TEST_F(RpcTest, ResultsFollowTheFunctionsReturnType) {
    // A function returning nothing answers 204 with an empty body rather than null or {}. The POST
    // here carries no body at all.
    const Reply nothing = backend.api("POST", QStringLiteral("/rest/v1/rpc/gateway_probe_void"), {}, {},
                                      {{"Content-Profile", "public"}});
    EXPECT_EQ(nothing.status, 204);
    EXPECT_TRUE(nothing.body.isEmpty());
    // A set-returning function answers a JSON array of its rows; with upto 3 the rows are 1, 2, 3.
    const Reply series = probe(QStringLiteral("gateway_probe_series"), {{QLatin1String("upto"), 3}});
    EXPECT_EQ(series.json().array(), (QJsonArray{1, 2, 3}));
    // Zero rows must still serialize as the literal [], not an empty body or null.
    const Reply none = probe(QStringLiteral("gateway_probe_series"), {{QLatin1String("upto"), 0}});
    EXPECT_EQ(none.body, "[]");
    // A call without a body may also go by GET, with the schema given in Accept-Profile instead of
    // Content-Profile.
    const Reply viaGet = backend.api("GET", QStringLiteral("/rest/v1/rpc/gateway_probe_whoami"), {}, {},
                                     {{"Accept-Profile", "public"}});
    EXPECT_EQ(viaGet.status, 200);
    // GET is not open to every function: the same void probe that POST accepted above is answered
    // 405 here.
    const Reply volatileGet = backend.api("GET", QStringLiteral("/rest/v1/rpc/gateway_probe_void"), {}, {},
                                          {{"Accept-Profile", "public"}});
    EXPECT_EQ(volatileGet.status, 405);
}

// The role and identity seen inside the database come only from what is sent. No token, the anon
// key or the publishable key all give anon with no user id. A user's access token gives
// authenticated together with its claims.
TEST_F(RpcTest, RoleAndClaimsAreThoseOfTheToken) {
    const Reply anonymous = probe(QStringLiteral("gateway_probe_whoami"), {});
    EXPECT_EQ(anonymous.object().value(QLatin1String("role")).toString(), QLatin1String("anon"));
    EXPECT_TRUE(anonymous.object().value(QLatin1String("uid")).isNull());

    for (const QByteArray& key : {backend.anonKey(), backend.publishableKey()}) {
        const Reply withKey = probe(QStringLiteral("gateway_probe_whoami"), {}, key);
        EXPECT_EQ(withKey.object().value(QLatin1String("role")).toString(), QLatin1String("anon"));
    }

    const QByteArray token = backend.accessToken(QStringLiteral("ines.supervisor@example.test"));
    const Reply user = probe(QStringLiteral("gateway_probe_whoami"), {}, token);
    EXPECT_EQ(user.object().value(QLatin1String("role")).toString(), QLatin1String("authenticated"));
    // The uid inside the database equals the sub claim read straight from the token.
    EXPECT_EQ(user.object().value(QLatin1String("uid")).toString(),
              claimsOf(token).value(QLatin1String("sub")).toString());
    EXPECT_EQ(
        user.object().value(QLatin1String("claims")).toObject().value(QLatin1String("email")).toString(),
        QLatin1String("ines.supervisor@example.test"));

    // Claims travel quoted, never spliced: text that would close a literal arrives as it was signed.
    QJsonObject odd = claimsOf(token);
    // The value mixes a single quote, backslashes, a statement separator, a comment marker, a
    // dollar-quote, a double quote and a non-ASCII letter. Together these cover the ways text
    // could end a literal in SQL.
    const QString tricky = QStringLiteral("O'Brien\\'); select pg_sleep(5); -- $$ \" \u00e9");
    odd.insert(QLatin1String("trevando_note"), tricky);
    // The altered claims are re-signed with the backend's real secret. The token is therefore
    // valid, and the call must succeed with the note returned character for character.
    const Reply quoted =
        probe(QStringLiteral("gateway_probe_whoami"), {}, Jwt::sign(odd, backend.jwtSecret()));
    EXPECT_EQ(quoted.status, 200);
    EXPECT_EQ(quoted.object()
                  .value(QLatin1String("claims"))
                  .toObject()
                  .value(QLatin1String("trevando_note"))
                  .toString(),
              tricky);
}

// Builds one bad token per rejection path from a genuine token's claims. Each must be answered 401
// with a WWW-Authenticate header: the expired one with PGRST303, all others with PGRST301.
TEST_F(RpcTest, BadTokensAreRefusedWith401) {
    const QByteArray token = backend.accessToken(QStringLiteral("jean.courier@example.test"));
    QJsonObject claims = claimsOf(token);

    // Overwrites the first four characters of the signature while keeping the length. For
    // "a.b.cdefgh", lastIndexOf('.') is 3, left(4) keeps "a.b.", and mid(8) keeps "gh", giving
    // "a.b.AAAAgh".
    const QByteArray tampered =
        token.left(token.lastIndexOf('.') + 1) + "AAAA" + token.mid(token.lastIndexOf('.') + 5);
    // Signed properly but with exp five seconds in the past, so only the expiry is wrong.
    claims.insert(QLatin1String("exp"), double(QDateTime::currentSecsSinceEpoch() - 5));
    const QByteArray expired = Jwt::sign(claims, backend.jwtSecret());
    // exp is moved ten minutes ahead before the remaining tokens are built. That way the alg none
    // and service_role tokens fail for their own reason and not because they expired.
    claims.insert(QLatin1String("exp"), double(QDateTime::currentSecsSinceEpoch() + 600));
    const QByteArray payload = QJsonDocument(claims)
                                   .toJson(QJsonDocument::Compact)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // An unsigned token: a header saying alg none, the valid payload, and an empty third segment
    // after the final dot.
    const QByteArray unsigned_ =
        QByteArray(R"({"alg":"none","typ":"JWT"})")
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) +
        '.' + payload + '.';
    // A correctly signed token whose only change is role service_role. It is still refused with
    // PGRST301, so a valid signature does not let a caller pick this role.
    claims.insert(QLatin1String("role"), QLatin1String("service_role"));
    const QByteArray serviceRole = Jwt::sign(claims, backend.jwtSecret());

    const struct {
        const char* name;
        QByteArray token;
        const char* code;
    } cases[] = {{"tampered signature", tampered, "PGRST301"},
                 {"expired", expired, "PGRST303"},
                 {"alg none", unsigned_, "PGRST301"},
                 {"garbage", "not-a-token", "PGRST301"},
                 {"other role", serviceRole, "PGRST301"}};
    for (const auto& c : cases) {
        const Reply reply = backend.rpc(QStringLiteral("trevando_context_v1"), {}, c.token);
        EXPECT_EQ(reply.status, 401) << c.name;
        EXPECT_EQ(reply.object().value(QLatin1String("code")).toString(), QLatin1String(c.code)) << c.name;
        EXPECT_FALSE(reply.header("www-authenticate").isEmpty()) << c.name;
    }
}

// gateway_probe_raise raises the SQLSTATE it is given, and the table lists the HTTP status
// expected as anon and as a signed-in user. Only 42501 differs between the two: 401 without a
// session, 403 with one.
TEST_F(RpcTest, DatabaseErrorsKeepTheirSqlstateWithPostgrestStatuses) {
    const QByteArray token = backend.accessToken(QStringLiteral("aicha.courier@example.test"));
    const struct {
        const char* sqlState;
        int anonymous;
        int authenticated;
    } cases[] = {{"P0001", 400, 400}, {"22023", 400, 400}, {"23505", 409, 409}, {"23503", 409, 409},
                 {"42501", 401, 403}, {"40001", 500, 500}, {"57014", 500, 500}, {"P0002", 500, 500},
                 {"PT429", 429, 429}, {"42883", 404, 404}, {"08006", 503, 503}};
    for (const auto& c : cases) {
        const QJsonObject args{{QLatin1String("code"), QLatin1String(c.sqlState)}};
        const Reply anonymous = probe(QStringLiteral("gateway_probe_raise"), args);
        EXPECT_EQ(anonymous.status, c.anonymous) << c.sqlState;
        const Reply user = probe(QStringLiteral("gateway_probe_raise"), args, token);
        EXPECT_EQ(user.status, c.authenticated) << c.sqlState;
        // The error body must hold exactly these four keys. The SQLSTATE is unchanged and the
        // function's message, detail and hint pass through, with nothing added or renamed.
        EXPECT_EQ(user.object(), (QJsonObject{{QLatin1String("code"), QLatin1String(c.sqlState)},
                                              {QLatin1String("message"), QLatin1String("probe refusal")},
                                              {QLatin1String("details"), QLatin1String("probe detail")},
                                              {QLatin1String("hint"), QLatin1String("probe hint")}}))
            << c.sqlState;
    }
    // A contract function refusing: an unknown delivery is an access refusal, answered 403 with its SQLSTATE.
    const Reply refused = backend.rpc(QStringLiteral("trevando_claim_v1"),
                                      {{QLatin1String("w"), randomUuid()},
                                       {QLatin1String("d"), randomUuid()},
                                       {QLatin1String("r"), 1},
                                       {QLatin1String("k"), randomUuid()}},
                                      token);
    // Random identifiers match no delivery. The function's refusal reaches the caller as 403 with
    // the database's 42501, matching the authenticated column of the table above.
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.object().value(QLatin1String("code")).toString(), QLatin1String("42501"));
}

TEST_F(RpcTest, OversizedBodiesAreRefusedFromTheHead) {
    // The cap applies to the body's size, not its content: 2 MiB of spaces followed by {} is valid
    // JSON yet refused with 413.
    const Reply big =
        backend.api("POST", QStringLiteral("/rest/v1/rpc/gateway_probe_void"),
                    QByteArray(2 * 1024 * 1024, ' ') + "{}", {}, {{"Content-Profile", "public"}});
    EXPECT_EQ(big.status, 413);

    // A head announcing a huge upload is answered at once, before any byte of the body.
    QTcpSocket socket;
    // A raw socket lets the request head be sent with no body following it.
    socket.connectToHost(QUrl(backend.url()).host(), quint16(QUrl(backend.url()).port()));
    ASSERT_TRUE(socket.waitForConnected(5000));
    // Only the head is written, announcing 900000000 bytes that never come. The server has to
    // answer 413 from Content-Length alone within the five-second wait. This uses the storage
    // upload route, so that route's limit is checked as well as the RPC one above.
    socket.write("POST /storage/v1/object/trevando-handover-videos/a/b.mp4 HTTP/1.1\r\nHost: x\r\n"
                 "Content-Type: video/mp4\r\nContent-Length: 900000000\r\n\r\n");
    ASSERT_TRUE(socket.waitForReadyRead(5000));
    EXPECT_TRUE(socket.readAll().startsWith("HTTP/1.1 413"));
}

// gateway_probe_hit writes one row tagged with its argument, and hits() counts those rows. The
// count tells whether the database work happened, whatever the HTTP reply said.
TEST_F(RpcTest, FaultHooksDropTheAnswerAfterCommitOrFailBeforeRunning) {
    const QString tag = randomUuid();
    const auto hits = [&] {
        return backend
            .sqlValue(QStringLiteral("select count(*) from public.gateway_probe_hits where tag = $1"), {tag})
            .toInt();
    };
    // Arms drop_response_after_commit for one call: the function runs and commits, then the answer
    // is withheld from the client.
    ASSERT_EQ(backend
                  .admin(QStringLiteral("/test/v1/rpc-fault"),
                         {{QLatin1String("function"), QLatin1String("gateway_probe_hit")},
                          {QLatin1String("fault"), QLatin1String("drop_response_after_commit")},
                          {QLatin1String("count"), 1}})
                  .status,
              200);
    const Reply dropped = probe(QStringLiteral("gateway_probe_hit"), {{QLatin1String("tag"), tag}});
    EXPECT_FALSE(dropped.complete); // no usable answer
    EXPECT_EQ(hits(), 1);           // but committed

    // Arms fail_before once: the call is refused with 503 before the function runs, so the count
    // stays at 1.
    ASSERT_EQ(backend
                  .admin(QStringLiteral("/test/v1/rpc-fault"),
                         {{QLatin1String("function"), QLatin1String("gateway_probe_hit")},
                          {QLatin1String("fault"), QLatin1String("fail_before")},
                          {QLatin1String("count"), 1}})
                  .status,
              200);
    EXPECT_EQ(probe(QStringLiteral("gateway_probe_hit"), {{QLatin1String("tag"), tag}}).status, 503);
    EXPECT_EQ(hits(), 1);
    // The next identical call runs normally, showing the hook was used up after one call; the
    // count goes to 2.
    EXPECT_EQ(probe(QStringLiteral("gateway_probe_hit"), {{QLatin1String("tag"), tag}}).status,
              200); // armed once
    EXPECT_EQ(hits(), 2);
}

TEST_F(RpcTest, SlowCallsRunSideBySide) {
    // Each call waits until it sees the other one running in the database; run one after the other, the
    // first would give up and answer false.
    QNetworkAccessManager network;
    QList<QNetworkReply*> replies;
    // Both requests are started before the event loop runs, so both are in flight at the same
    // time.
    for (int i = 0; i < 2; ++i) {
        QNetworkRequest request(
            QUrl(backend.url() + QStringLiteral("/rest/v1/rpc/gateway_probe_rendezvous")));
        request.setRawHeader("apikey", backend.publishableKey());
        request.setRawHeader("Content-Profile", "public");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        replies.append(network.post(request, QByteArray(R"({"tag":"side-by-side"})")));
    }
    QEventLoop loop;
    int finished = 0;
    for (QNetworkReply* reply : replies)
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (++finished == 2)
                loop.quit();
        });
    // Guards against a hung server. On timeout the replies are read anyway, and unfinished ones do
    // not read as "true", so the test fails.
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    loop.exec();
    for (QNetworkReply* reply : replies) {
        EXPECT_EQ(reply->readAll(), "true");
        reply->deleteLater();
    }
}

} // namespace

// Functions are looked up once and kept: a function created, replaced by another signature or dropped
// while the gateway runs must still be called as it stands.
TEST_F(RpcTest, FunctionsChangedWhileRunningAreCalledAsTheyStand) {
    // A random suffix makes the function name unique to this run, so no earlier run's function or
    // remembered signature interferes.
    const QString name = QStringLiteral("gateway_probe_changing_") + randomUuid().left(8);
    // Creates a one-line SQL function returning text and grants it to anon, the role that the
    // token-less probe() calls run as.
    const auto create = [&](const QString& arguments, const QString& body) {
        backend.sql(
            QStringLiteral("create function public.%1(%2) returns text language sql as $$ select %3 $$")
                .arg(name, arguments, body));
        backend.sql(QStringLiteral("grant execute on function public.%1(%2) to anon").arg(name, arguments));
    };
    create(QStringLiteral("a text"), QStringLiteral("'first:' || a"));
    const Reply first = probe(name, {{QLatin1String("a"), QLatin1String("x")}});
    EXPECT_EQ(first.body, QByteArray("\"first:x\""));

    // The text version is dropped and an integer one with a different argument name is created in
    // its place, while the gateway keeps running.
    backend.sql(QStringLiteral("drop function public.%1(text)").arg(name));
    create(QStringLiteral("b integer"), QStringLiteral("'second:' || b"));
    // Calling with the old argument name must now fail with PGRST202, showing the gateway no
    // longer uses the signature it first saw.
    const Reply stale = probe(name, {{QLatin1String("a"), QLatin1String("x")}});
    EXPECT_EQ(stale.status, 404);
    EXPECT_EQ(stale.object().value(QLatin1String("code")).toString(), QLatin1String("PGRST202"));
    // The new signature is callable at once: 7 comes back as "second:7".
    const Reply second = probe(name, {{QLatin1String("b"), 7}});
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, QByteArray("\"second:7\""));

    // After the last drop the function is gone, and a call gets the same 404 as any unknown name.
    backend.sql(QStringLiteral("drop function public.%1(integer)").arg(name));
    const Reply gone = probe(name, {{QLatin1String("b"), 7}});
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.object().value(QLatin1String("code")).toString(), QLatin1String("PGRST202"));
}
