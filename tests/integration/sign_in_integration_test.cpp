// The login rules and the auth operations against the local backend, end to end: a password sign-in
// and its refusals, the password guard, a new account confirmed with the e-mailed code, a forgotten
// password reset through the recovery code, and the e-mail rate limit.
#include "application/delivery_auth_controller.h"
#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend_fixture.h"
#include "data/backend_auth_port.h"
#include "domain/signin/delivery_password_help.h"
#include "integration_shop.h"
#include "task_runner.h"

#include <gtest/gtest.h>
#include <memory>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Each test gets its own client initialized against the local backend, an auth port over it, and a
// record of every auth state event in arrival order.
class SignInIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto initialized =
            run(client.initialize(QUrl(backend.url()), QString::fromUtf8(backend.publishableKey())));
        ASSERT_TRUE(succeeded(initialized));
        port = std::make_shared<BackendAuthPort>(&client);
        QObject::connect(&client.auth(), &AuthClient::stateChanged, &client.auth(),
                         [this](const AuthState& state) { events.append(state.event); });
    }

    // A new controller per call over the shared port, so two screens keep separate state such as
    // cooldowns.
    std::unique_ptr<DeliveryAuthController> controller(DeliveryAuthMode mode) {
        return std::make_unique<DeliveryAuthController>(port, mode);
    }
    // Reorders the arguments into the controller's order, code first; the test fails if the
    // submission is not done within 30 s.
    void submit(DeliveryAuthController& c, const QString& email, const QString& password = {},
                const QString& code = {}, const QString& firstName = {}, const QString& lastName = {}) {
        ASSERT_TRUE(run(c.submit(code, email, firstName, lastName, password), 30000).done);
    }
    // An empty string when there is no session.
    QString signedInEmail() const {
        const auto& session = client.auth().currentSession();
        return session ? session->user.email : QString();
    }
    // A confirmed account with a password, signed out.
    QString confirmedAccount(const QString& prefix) {
        // Signs up under a unique address, confirms with the stored code, then signs out, so each
        // call yields a fresh confirmed account.
        const QString email = uniqueEmail(prefix);
        auto signup = controller(DeliveryAuthMode::signup);
        submit(*signup, email, password, {}, u"Ada"_s, u"Lovelace"_s);
        EXPECT_EQ(signup->mode(), DeliveryAuthMode::signupCode);
        submit(*signup, email, {}, backend.latestCode(email).value_or(QString()));
        EXPECT_EQ(signup->error(), std::nullopt);
        run(client.auth().signOut());
        return email;
    }

    BackendFixture& backend = BackendFixture::instance();
    HttpClient http;
    BackendClient client{&http};
    std::shared_ptr<DeliveryAuthPort> port;
    QList<AuthEvent> events;
    const QString password = u"mot de passe sûr"_s;
};

} // namespace

TEST_F(SignInIntegrationTest, PasswordSignInAndWhatARefusalOffers) {
    const QString demo = u"jean.courier@example.test"_s;
    auto login = controller(DeliveryAuthMode::password);
    // The address padded with spaces still ends in the credentials refusal rather than some other
    // error.
    submit(*login, u"  "_s + demo + u" "_s, u"not the password"_s);
    EXPECT_TRUE(login->hasInvalidCredentials());
    EXPECT_EQ(login->error(), DeliveryAuthController::refusedMessage());
    EXPECT_FALSE(client.auth().currentSession());

    // What the guard says about a member with a password, and about a stranger.
    EXPECT_EQ(deliveryPasswordHelpFor(valueOf(run(port->passwordGuard(demo)))), DeliveryPasswordHelp::reset);
    EXPECT_EQ(deliveryPasswordHelpFor(valueOf(run(port->passwordGuard(uniqueEmail(u"inconnu"_s))))),
              DeliveryPasswordHelp::verify);

    submit(*login, demo, backend.demoPassword());
    EXPECT_EQ(login->error(), std::nullopt);
    EXPECT_FALSE(login->hasInvalidCredentials());
    EXPECT_EQ(signedInEmail(), demo);
    EXPECT_EQ(events.last(), AuthEvent::signedIn);
}

TEST_F(SignInIntegrationTest, NewAccountIsConfirmedWithTheEmailedCode) {
    const QString email = uniqueEmail(u"inscription"_s);
    auto signup = controller(DeliveryAuthMode::signup);
    // The padded first name comes back as "Nina" in the user metadata, so it is trimmed on submit.
    submit(*signup, email, password, {}, u" Nina "_s, u"Nouvelle"_s);
    ASSERT_EQ(signup->error(), std::nullopt);
    EXPECT_EQ(signup->mode(), DeliveryAuthMode::signupCode);
    EXPECT_EQ(signup->info(), DeliveryAuthController::confirmAccountMessage());
    // After the code is sent the screen holds a 60-second cooldown.
    EXPECT_EQ(signup->cooldown(), 60);
    EXPECT_FALSE(client.auth().currentSession());

    // Not confirmed yet: the password alone does not let the user in.
    auto early = controller(DeliveryAuthMode::password);
    submit(*early, email, password);
    EXPECT_EQ(early->error(), DeliveryAuthController::emailNotConfirmedMessage());

    // A wrong code first, then the one from the mailbox.
    const std::optional<QString> code = backend.latestCode(email);
    ASSERT_TRUE(code);
    // The wrong code is chosen to differ from the real one whichever it is.
    const QString wrong = *code == u"000000"_s ? u"111111"_s : u"000000"_s;
    submit(*signup, email, {}, wrong);
    EXPECT_EQ(signup->error(), DeliveryAuthController::refusedMessage());
    // The real code padded with spaces is accepted and signs the user in.
    submit(*signup, email, {}, u" "_s + *code + u" "_s);
    EXPECT_EQ(signup->error(), std::nullopt);
    EXPECT_EQ(signedInEmail(), email);
    EXPECT_EQ(client.auth().currentUser()->userMetadata.value(u"first_name"_s).toString(), u"Nina"_s);
}

TEST_F(SignInIntegrationTest, ForgottenPasswordIsResetThroughTheRecoveryCode) {
    const QString email = confirmedAccount(u"oubli"_s);
    auto recovery = controller(DeliveryAuthMode::recovery);
    submit(*recovery, email);
    ASSERT_EQ(recovery->error(), std::nullopt);
    EXPECT_EQ(recovery->mode(), DeliveryAuthMode::recoveryCode);
    EXPECT_EQ(recovery->info(), DeliveryAuthController::instructionsSentMessage());

    const std::optional<QString> code = backend.latestCode(email);
    ASSERT_TRUE(code);
    // The address in upper case is accepted, and the session belongs to the original address.
    submit(*recovery, email.toUpper(), {}, *code);
    ASSERT_EQ(recovery->error(), std::nullopt);
    EXPECT_EQ(signedInEmail(), email);
    // The last event is the recovery one, not a plain sign-in.
    EXPECT_EQ(events.last(), AuthEvent::passwordRecovery) << "the gate shows the new-password screen";

    const QString newPassword = u"nouveau secret"_s;
    // The new password is set while signed in through the recovery code.
    EXPECT_TRUE(succeeded(run(port->changePassword(newPassword))));
    run(client.auth().signOut());

    auto login = controller(DeliveryAuthMode::password);
    submit(*login, email, password);
    // After the change the old password gets the credentials refusal and the new one signs in.
    EXPECT_TRUE(login->hasInvalidCredentials()) << "the old password is gone";
    submit(*login, email, newPassword);
    EXPECT_EQ(login->error(), std::nullopt);
    EXPECT_EQ(signedInEmail(), email);
}

TEST_F(SignInIntegrationTest, AnotherEmailTooSoonIsRefusedByTheService) {
    const QString email = uniqueEmail(u"rafale"_s);
    auto first = controller(DeliveryAuthMode::emailOtp);
    submit(*first, email);
    ASSERT_EQ(first->error(), std::nullopt);
    EXPECT_EQ(first->mode(), DeliveryAuthMode::emailCode);

    // A second screen knows nothing of the first one's cooldown; the service does.
    auto second = controller(DeliveryAuthMode::emailOtp);
    // The second screen sends for the same address at once and is refused by the service's rate
    // limit.
    submit(*second, email);
    EXPECT_EQ(second->error(), DeliveryAuthController::tooManyRequestsMessage());
    // The refused screen stays on the address step and does not move to the code step.
    EXPECT_EQ(second->mode(), DeliveryAuthMode::emailOtp);

    // The first screen can still finish with the code it was sent.
    submit(*first, email, {}, backend.latestCode(email).value_or(QString()));
    EXPECT_EQ(first->error(), std::nullopt);
    EXPECT_EQ(signedInEmail(), email);
}

TEST_F(SignInIntegrationTest, InvitedMemberWithoutPasswordIsOfferedToCreateOne) {
    // A courier the team knows by address only: no account yet.
    const IntegrationShop shop = IntegrationShop::create(backend, u"Connexion"_s);
    const QString email = uniqueEmail(u"coursier"_s);
    // Adds a team member row for an address that has no auth account.
    backend.sql(u"insert into ardisto.team_members(workspace_id, team_key, email, label)"
                u" values ($1::uuid, 'couriers', $2, 'Coursier Essai')"_s,
                {shop.workspace, email});
    auto login = controller(DeliveryAuthMode::password);
    submit(*login, email, u"anything"_s);
    EXPECT_TRUE(login->hasInvalidCredentials());
    // For that address the guard maps to createAccount.
    EXPECT_EQ(deliveryPasswordHelpFor(valueOf(run(port->passwordGuard(email)))),
              DeliveryPasswordHelp::createAccount);

    // Signed in once with an e-mailed code: the account exists, still without password.
    auto code = controller(DeliveryAuthMode::emailOtp);
    submit(*code, email);
    submit(*code, email, {}, backend.latestCode(email).value_or(QString()));
    ASSERT_EQ(code->error(), std::nullopt);
    EXPECT_EQ(signedInEmail(), email);
    run(client.auth().signOut());
    // After one code sign-in the account exists without a password, and the guard maps to
    // createVerified.
    EXPECT_EQ(deliveryPasswordHelpFor(valueOf(run(port->passwordGuard(email)))),
              DeliveryPasswordHelp::createVerified);
}
