// The auth operations on the backend client: a verified code counts only for the typed, confirmed
// address; sign-up tells whether a session came with it; the guard is called in the public schema.

#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "data/backend_auth_port.h"
#include "fake_http_server.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Only a confirmed user carries email_confirmed_at, which is the one field the confirmed and
// unconfirmed cases differ by.
QJsonObject userJson(const QString& email, bool confirmed) {
    QJsonObject user{{u"id"_s, u"5f1c0f5e-2f55-4a39-9f6c-3b2d7c3c1a10"_s}, {u"email"_s, email}};
    if (confirmed)
        user.insert(u"email_confirmed_at"_s, u"2025-01-01T09:00:00Z"_s);
    return user;
}

// Session answer with the given user nested under "user", serialised compactly as the server body.
QByteArray sessionJson(const QJsonObject& user) {
    const QJsonObject session{{u"access_token"_s, u"access"_s},
                              {u"token_type"_s, u"bearer"_s},
                              {u"expires_in"_s, 3600},
                              {u"refresh_token"_s, u"refresh"_s},
                              {u"user"_s, user}};
    return QJsonDocument(session).toJson(QJsonDocument::Compact);
}

// Each case builds a fresh Fixture, so server routes, recorded requests and session state never
// carry over.
struct Fixture {
    FakeHttpServer server;
    HttpClient http;
    std::unique_ptr<BackendClient> backend;
    std::unique_ptr<BackendAuthPort> auth;

    Fixture() {
        // Logout is routed up front with 204, so a sign-out during a test gets an answer instead
        // of the fallback 404.
        server.reply("POST", "/auth/v1/logout", 204, {});
        BackendOptions options;
        options.autoRefresh = false;
        options.pkce = false;
        options.authTimeout = 3s;
        backend = std::make_unique<BackendClient>(&http, options);
        // initialize must end without error before the port is built on top of the client; a
        // failure is recorded, but construction still goes on.
        EXPECT_TRUE(succeeded(
            run(backend->initialize(server.url(), u"sb_publishable_abcdefghijklmnopqrstuvwxyz012345"_s))));
        auth = std::make_unique<BackendAuthPort>(backend.get());
    }
};

} // namespace

// The request must carry the trimmed address and code. The verify is accepted only when the
// answer's user has the same address, ignoring case and surrounding spaces, and a confirmation
// time.
TEST(BackendAuthPortTest, VerifiedCodeCountsOnlyForTheTypedConfirmedAddress) {
    struct Case {
        const char* name;
        QJsonObject user;
        bool accepted;
    };
    const QList<Case> cases = {
        {"same address, other case and spaces", userJson(u" Ada@Example.com"_s, true), true},
        {"another address", userJson(u"eve@example.com"_s, true), false},
        {"address not confirmed", userJson(u"ada@example.com"_s, false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.server.reply("POST", "/auth/v1/verify", 200, sessionJson(c.user));
        int signedIn = 0;
        // Counts signedIn announcements so the rejected cases can show that none was emitted.
        QObject::connect(&f.backend->auth(), &AuthClient::stateChanged, [&](const AuthState& state) {
            signedIn += state.event == AuthEvent::signedIn ? 1 : 0;
        });
        const auto outcome = run(f.auth->verify(u" ada@example.com "_s, u" 123456 "_s, OtpType::email));
        // If no verify request arrived, value(0) yields an empty request and so an empty object,
        // making the checks below fail instead of crashing.
        const QJsonObject sent = f.server.requestsTo("/auth/v1/verify").value(0).json();
        EXPECT_EQ(sent.value("email"_L1).toString(), u"ada@example.com"_s);
        EXPECT_EQ(sent.value("token"_L1).toString(), u"123456"_s);
        if (c.accepted) {
            EXPECT_TRUE(succeeded(outcome));
            EXPECT_TRUE(f.backend->auth().currentSession());
        } else {
            const std::optional<AuthError> error = errorAs<AuthError>(outcome);
            ASSERT_TRUE(error);
            // The server answered 200 with a session, so this message and the empty code come from
            // the port's own check, not from the service.
            EXPECT_EQ(error->message(), u"Verification incomplete"_s);
            EXPECT_EQ(error->code(), QString());
            EXPECT_FALSE(f.backend->auth().currentSession()) << "the half-verified session is undone";
            EXPECT_EQ(signedIn, 0) << "never announced: the screens never saw it";
            // Exactly one logout request: the session the service already issued is revoked once.
            EXPECT_EQ(f.server.requestsTo("/auth/v1/logout").size(), 1) << "and revoked on the service";
        }
    }
}

// Sign-up must return true only when the answer is a session; a bare user object, confirmation
// still pending, gives false.
TEST(BackendAuthPortTest, SignUpTellsWhetherTheUserIsSignedIn) {
    for (const bool confirmedAtOnce : {true, false}) {
        SCOPED_TRACE(confirmedAtOnce ? "confirmed at once" : "confirmation pending");
        Fixture f;
        const QJsonObject user = userJson(u"ada@example.com"_s, confirmedAtOnce);
        f.server.reply("POST", "/auth/v1/signup", 200,
                       confirmedAtOnce ? sessionJson(user)
                                       : QJsonDocument(user).toJson(QJsonDocument::Compact));
        const auto outcome =
            run(f.auth->create(u"ada@example.com"_s, u"pass word"_s, u"Ada"_s, u"Lovelace"_s));
        EXPECT_EQ(valueOf(outcome), confirmedAtOnce);
        const QJsonObject sent = f.server.requestsTo("/auth/v1/signup").value(0).json();
        // The password goes out unchanged, inner space included, and the names travel inside
        // "data" as first_name and last_name.
        EXPECT_EQ(sent.value("password"_L1).toString(), u"pass word"_s);
        EXPECT_EQ(sent.value("data"_L1).toObject(),
                  (QJsonObject{{u"first_name"_s, u"Ada"_s}, {u"last_name"_s, u"Lovelace"_s}}));
    }
}

TEST(BackendAuthPortTest, PasswordGuardIsAskedInThePublicSchema) {
    Fixture f;
    f.server.reply("POST", "/rest/v1/rpc/member_password_creation_guard_v1", 200,
                   R"({"is_member":false,"password_status":"member_not_found"})");
    // valueOf fails the test if the call throws, so a 200 answer must come back as the JSON value
    // itself.
    const QJsonValue answer = valueOf(run(f.auth->passwordGuard(u"ada@example.com"_s)));
    EXPECT_EQ(answer.toObject().value("password_status"_L1).toString(), u"member_not_found"_s);
    const FakeRequest request =
        f.server.requestsTo("/rest/v1/rpc/member_password_creation_guard_v1").value(0);
    EXPECT_EQ(request.json(), (QJsonObject{{u"p_email"_s, u"ada@example.com"_s}}));
    // Besides the body {"p_email": ...}, the request must name the public schema in
    // Content-Profile.
    EXPECT_EQ(request.header("Content-Profile"), QByteArray("public"));
}
