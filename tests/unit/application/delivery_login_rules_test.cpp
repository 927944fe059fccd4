// The login screen's rules without any widget: what submit checks and in which order, what each
// mode asks of the auth service, the cooldown, the wording of failures, and the password help.

#include "application/delivery_auth_controller.h"
#include "backend/backend_error.h"
#include "data/delivery_auth_port.h"
#include "domain/signin/delivery_password_help.h"
#include "fake_delivery_auth_port.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace auth_test;
using namespace Qt::StringLiterals;

namespace {

struct Inputs {
    QString code;
    QString email = u"ada@example.com"_s;
    QString firstName;
    QString lastName;
    QString password;
};

// Builds a controller over a shared port and a ticker whose ownership moves into the controller.
// It keeps a raw pointer to the ticker so tests can still fire and inspect it afterwards. That
// pointer is valid only while the controller lives.
struct ControllerFixture {
    std::shared_ptr<FakeAuthPort> port = std::make_shared<FakeAuthPort>();
    ManualTicker* ticker = nullptr;
    std::unique_ptr<DeliveryAuthController> controller;

    explicit ControllerFixture(DeliveryAuthMode mode = DeliveryAuthMode::password) {
        auto owned = std::make_unique<ManualTicker>();
        // The pointer must be taken before the move below, because the unique_ptr is empty after
        // std::move.
        ticker = owned.get();
        controller = std::make_unique<DeliveryAuthController>(port, mode, std::move(owned));
    }
    // Runs the controller's submit task through the runner and fails the test if it did not finish
    // there. Tests that hold the port's answer open use start instead, as the busy and disposal
    // tests do.
    void submit(const Inputs& in) {
        auto outcome = run(controller->submit(in.code, in.email, in.firstName, in.lastName, in.password));
        ASSERT_TRUE(outcome.done);
    }
    // Each fire counts the cooldown down by one: ten fires take it from 60 to 50 in the cooldown
    // test.
    void tick(int times) {
        for (int i = 0; i < times; ++i)
            ticker->fire();
    }
};

// Same address as the default in Inputs, spelled out where a case lists every field in brace
// order: code, email, first name, last name, password.
const QString validEmail = u"ada@example.com"_s;

// Pads the local part with 'a' to reach exactly length characters. For example, 255 gives 243 'a's
// plus the 12-character "@example.com". The length must be at least the domain's size.
QString emailOfLength(qsizetype length) {
    const QString domain = u"@example.com"_s;
    return QString(length - domain.size(), u'a') + domain;
}

} // namespace

// Every case fails validation, so nothing reaches the port, nothing stays busy, no cooldown starts
// and exactly one change is notified. Read together with the next test, the limits are: a
// 255-character address is refused, and codes need 6 to 10 ASCII digits (5 and 11 fail, 6 and 10
// pass). A sign-up password needs 8 characters (7 fails). A name may have 120 characters but not
// 121, and spaces count toward that length. The "address first" case has both a bad address and a
// bad code, yet reports the address, so the address is checked first.
TEST(DeliveryAuthControllerTest, SubmitChecksInputsInOrderBeforeAnyRequest) {
    struct Case {
        const char* name;
        DeliveryAuthMode mode;
        Inputs inputs;
        QString error;
    };
    using M = DeliveryAuthMode;
    const QList<Case> cases = {
        {"255-character address",
         M::password,
         {{}, emailOfLength(255), {}, {}, u"secret"_s},
         DeliveryAuthController::invalidEmailMessage()},
        {"no at sign",
         M::password,
         {{}, u"ada.example.com"_s, {}, {}, u"secret"_s},
         DeliveryAuthController::invalidEmailMessage()},
        {"inner space",
         M::password,
         {{}, u"ada @example.com"_s, {}, {}, u"secret"_s},
         DeliveryAuthController::invalidEmailMessage()},
        {"address first, then code",
         M::emailCode,
         {u"12"_s, u"nope"_s, {}, {}, {}},
         DeliveryAuthController::invalidEmailMessage()},
        {"5-digit code",
         M::emailCode,
         {u"12345"_s, validEmail, {}, {}, {}},
         DeliveryAuthController::missingCodeMessage()},
        {"11-digit code",
         M::signupCode,
         {u"12345678901"_s, validEmail, {}, {}, {}},
         DeliveryAuthController::missingCodeMessage()},
        {"code with a letter",
         M::recoveryCode,
         {u"12345a"_s, validEmail, {}, {}, {}},
         DeliveryAuthController::missingCodeMessage()},
        {"code in other digits",
         M::emailCode,
         {u"١٢٣٤٥٦"_s, validEmail, {}, {}, {}},
         DeliveryAuthController::missingCodeMessage()},
        {"code with a line break",
         M::emailCode,
         {u"123\n456"_s, validEmail, {}, {}, {}},
         DeliveryAuthController::missingCodeMessage()},
        {"empty password",
         M::password,
         {{}, validEmail, {}, {}, {}},
         DeliveryAuthController::missingPasswordMessage()},
        {"7-character password",
         M::signup,
         {{}, validEmail, u"Ada"_s, u"Lovelace"_s, u"1234567"_s},
         DeliveryAuthController::signupFieldsMessage()},
        {"blank first name",
         M::signup,
         {{}, validEmail, u"   "_s, u"Lovelace"_s, u"12345678"_s},
         DeliveryAuthController::signupFieldsMessage()},
        {"121-character last name",
         M::signup,
         {{}, validEmail, u"Ada"_s, QString(121, u'L'), u"12345678"_s},
         DeliveryAuthController::signupFieldsMessage()},
        {"121 characters counting the spaces",
         M::signup,
         {{}, validEmail, u" "_s + QString(120, u'A'), u"Lovelace"_s, u"12345678"_s},
         DeliveryAuthController::signupFieldsMessage()},
    };
    // A fresh fixture per case keeps one case's error, mode or cooldown from leaking into the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f(c.mode);
        // The spy starts before submit, so the count of one is the failed submit's own
        // notification.
        QSignalSpy changed(f.controller.get(), &DeliveryAuthController::changed);
        f.submit(c.inputs);
        EXPECT_EQ(f.controller->error(), c.error);
        EXPECT_TRUE(f.port->calls.isEmpty());
        EXPECT_FALSE(f.controller->isBusy());
        EXPECT_EQ(f.controller->cooldown(), 0);
        EXPECT_EQ(changed.count(), 1);
    }
}

// The address is trimmed in every mode, including the tab. Names and codes are trimmed too, but
// the sign-in password goes out exactly as typed, spaces included. Each mode that sends an e-mail
// moves to its code mode with an info message and a 60-step cooldown; each verify mode stays put
// with no cooldown and names its kind as "email", "signup" or "recovery".
TEST(DeliveryAuthControllerTest, EachModeAsksTheServiceWithTrimmedValuesAndMovesOn) {
    struct Case {
        const char* name;
        DeliveryAuthMode mode;
        Inputs inputs;
        bool signUpSignsIn;
        Call call;
        DeliveryAuthMode modeAfter;
        std::optional<QString> info;
        int cooldown;
    };
    using M = DeliveryAuthMode;
    // Leading spaces and a trailing space plus tab around the valid address, which must reach the
    // port as validEmail.
    const QString spaced = u"  ada@example.com \t"_s;
    const QList<Case> cases = {
        {"password as typed",
         M::password,
         {{}, spaced, {}, {}, u" pass word "_s},
         false,
         {u"password"_s, {validEmail, u" pass word "_s}},
         M::password,
         std::nullopt,
         0},
        {"code request",
         M::emailOtp,
         {{}, spaced, {}, {}, {}},
         false,
         {u"requestCode"_s, {validEmail}},
         M::emailCode,
         DeliveryAuthController::codeSentMessage(),
         60},
        {"sign-up waiting for confirmation",
         M::signup,
         {{}, spaced, u" Ada "_s, u" Lovelace "_s, u"pass word"_s},
         false,
         {u"create"_s, {validEmail, u"pass word"_s, u"Ada"_s, u"Lovelace"_s}},
         M::signupCode,
         DeliveryAuthController::confirmAccountMessage(),
         60},
        {"sign-up confirmed at once",
         M::signup,
         {{}, validEmail, u"Ada"_s, QString(120, u'L'), u"12345678"_s},
         true,
         {u"create"_s, {validEmail, u"12345678"_s, u"Ada"_s, QString(120, u'L')}},
         M::signup,
         std::nullopt,
         60},
        {"recovery",
         M::recovery,
         {{}, spaced, {}, {}, {}},
         false,
         {u"recover"_s, {validEmail}},
         M::recoveryCode,
         DeliveryAuthController::instructionsSentMessage(),
         60},
        {"6-digit sign-in code",
         M::emailCode,
         {u" 123456 "_s, spaced, {}, {}, {}},
         false,
         {u"verify"_s, {validEmail, u"123456"_s, u"email"_s}},
         M::emailCode,
         std::nullopt,
         0},
        {"10-digit sign-up code",
         M::signupCode,
         {u"1234567890"_s, validEmail, {}, {}, {}},
         false,
         {u"verify"_s, {validEmail, u"1234567890"_s, u"signup"_s}},
         M::signupCode,
         std::nullopt,
         0},
        {"recovery code",
         M::recoveryCode,
         {u"654321"_s, validEmail, {}, {}, {}},
         false,
         {u"verify"_s, {validEmail, u"654321"_s, u"recovery"_s}},
         M::recoveryCode,
         std::nullopt,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f(c.mode);
        // Set before submit so the port's create answer reflects the case.
        f.port->signUpSignsIn = c.signUpSignsIn;
        f.submit(c.inputs);
        // Comparing the whole list proves exactly one call was made, with these arguments in this
        // order.
        EXPECT_EQ(f.port->calls, QList<Call>{c.call});
        EXPECT_EQ(f.controller->mode(), c.modeAfter);
        EXPECT_EQ(f.controller->info(), c.info);
        EXPECT_EQ(f.controller->error(), std::nullopt);
        EXPECT_EQ(f.controller->cooldown(), c.cooldown);
        EXPECT_FALSE(f.controller->isBusy());
    }
}

// How refusals are worded. Rate-limit codes map to too-many-requests, "email_not_confirmed" to
// not-confirmed, and a 503 or no answer at all to unavailable; everything else here gets the
// generic refusal. The invalid-credentials flag is set only in password mode, and only for the
// "invalid_credentials" code or, when there is no code, a message matching "Invalid login
// credentials" regardless of case. "Invalid credentials" without a code does not set it.
TEST(DeliveryAuthControllerTest, FailuresAreWordedByCode) {
    struct Case {
        const char* name;
        DeliveryAuthMode mode;
        std::optional<AuthError> refusal; // none: the service could not be reached
        QString error;
        bool invalidCredentials;
    };
    using M = DeliveryAuthMode;
    const QList<Case> cases = {
        {"wrong password", M::password,
         AuthError(u"Invalid login credentials"_s, u"invalid_credentials"_s, 400),
         DeliveryAuthController::refusedMessage(), true},
        {"wrong password, legacy answer", M::password, AuthError(u"Invalid LOGIN credentials"_s, {}, 400),
         DeliveryAuthController::refusedMessage(), true},
        {"other message without code", M::password, AuthError(u"Invalid credentials"_s, {}, 400),
         DeliveryAuthController::refusedMessage(), false},
        {"invalid credentials outside password mode", M::emailCode,
         AuthError(u"Invalid login credentials"_s, u"invalid_credentials"_s, 400),
         DeliveryAuthController::refusedMessage(), false},
        {"e-mail rate", M::emailOtp, AuthError(u"slow down"_s, u"over_email_send_rate_limit"_s, 429),
         DeliveryAuthController::tooManyRequestsMessage(), false},
        {"request rate", M::password, AuthError(u"slow down"_s, u"over_request_rate_limit"_s, 429),
         DeliveryAuthController::tooManyRequestsMessage(), false},
        {"unconfirmed", M::password, AuthError(u"Email not confirmed"_s, u"email_not_confirmed"_s, 400),
         DeliveryAuthController::emailNotConfirmedMessage(), false},
        {"expired code", M::recoveryCode, AuthError(u"Token has expired"_s, u"otp_expired"_s, 403),
         DeliveryAuthController::refusedMessage(), false},
        {"verification incomplete", M::emailCode, AuthError(u"Verification incomplete"_s),
         DeliveryAuthController::refusedMessage(), false},
        {"service failing", M::password, AuthError(u"HTTP 503"_s, {}, 503),
         DeliveryAuthController::unavailableMessage(), false},
        {"unreachable", M::password, std::nullopt, DeliveryAuthController::unavailableMessage(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerFixture f(c.mode);
        f.port->refusal = c.refusal;
        // The port is unreachable only in the case that gives no refusal.
        f.port->unreachable = !c.refusal;
        // One input set passes validation in every mode used here: a 6-digit code, a valid address
        // and a non-empty password. None of the cases is sign-up, where "secret" would be too
        // short.
        f.submit({u"123456"_s, validEmail, {}, {}, u"secret"_s});
        // One call made shows the error comes from the service's answer, not from validation.
        EXPECT_EQ(f.port->calls.size(), 1);
        EXPECT_EQ(f.controller->error(), c.error);
        EXPECT_EQ(f.controller->hasInvalidCredentials(), c.invalidCredentials);
        EXPECT_EQ(f.controller->mode(), c.mode) << "a failure never moves on";
        EXPECT_EQ(f.controller->info(), std::nullopt);
        EXPECT_FALSE(f.controller->isBusy());
    }
}

// A refusal's invalid-credentials flag lasts only until the next submit, even one that fails
// validation; choosing a mode clears the error.
TEST(DeliveryAuthControllerTest, NextSubmitOrChoiceClearsThePreviousOutcome) {
    ControllerFixture f;
    f.port->refusal = AuthError(u"Invalid login credentials"_s, u"invalid_credentials"_s, 400);
    f.submit({{}, validEmail, {}, {}, u"wrong"_s});
    ASSERT_TRUE(f.controller->hasInvalidCredentials());

    // An empty password fails validation and its message replaces the earlier refusal.
    f.submit({{}, validEmail, {}, {}, {}});
    EXPECT_FALSE(f.controller->hasInvalidCredentials());
    EXPECT_EQ(f.controller->error(), DeliveryAuthController::missingPasswordMessage());

    // Allowed because no operation is in flight.
    f.controller->choose(DeliveryAuthMode::emailOtp);
    EXPECT_EQ(f.controller->error(), std::nullopt);
    EXPECT_EQ(f.controller->mode(), DeliveryAuthMode::emailOtp);
}

TEST(DeliveryAuthControllerTest, CooldownCountsAcrossModesAndFailuresAndHoldsBackEveryEmail) {
    ControllerFixture f(DeliveryAuthMode::emailOtp);
    f.port->unreachable = true;
    f.submit({{}, validEmail, {}, {}, {}});
    // Started before the request: it runs after a failed one too.
    EXPECT_EQ(f.controller->error(), DeliveryAuthController::unavailableMessage());
    // Still 60 after the failure, since the cooldown started before the request went out.
    EXPECT_EQ(f.controller->cooldown(), 60);
    // The ticker runs only while a cooldown is counting.
    EXPECT_TRUE(f.ticker->isRunning());

    f.port->unreachable = false;
    // From here the port answers again, so later requests succeed.
    f.tick(10);
    EXPECT_EQ(f.controller->cooldown(), 50);

    // Another sending mode within the cooldown: nothing sent, nothing said.
    f.controller->choose(DeliveryAuthMode::recovery);
    // The spy starts after choose, so choose's own notification is not counted.
    QSignalSpy changed(f.controller.get(), &DeliveryAuthController::changed);
    f.submit({{}, validEmail, {}, {}, {}});
    // The recovery request was held back by the cooldown: the port still saw only the first call.
    EXPECT_EQ(f.port->calls.size(), 1);
    EXPECT_EQ(f.controller->error(), std::nullopt);
    EXPECT_EQ(f.controller->info(), std::nullopt);
    EXPECT_EQ(changed.count(), 0);

    // A password sign-in is not an e-mail: the cooldown does not hold it back.
    f.controller->choose(DeliveryAuthMode::password);
    f.submit({{}, validEmail, {}, {}, u"secret"_s});
    EXPECT_EQ(f.port->calls.size(), 2);
    // The password sign-in neither restarts nor resets the running countdown.
    EXPECT_EQ(f.controller->cooldown(), 50);

    f.tick(49);
    EXPECT_EQ(f.controller->cooldown(), 1);
    // At 1 the ticker is still running; the last fire brings the cooldown to 0 and stops it.
    EXPECT_TRUE(f.ticker->isRunning());
    f.tick(1);
    EXPECT_EQ(f.controller->cooldown(), 0);
    EXPECT_FALSE(f.ticker->isRunning());

    f.controller->choose(DeliveryAuthMode::emailOtp);
    f.submit({{}, validEmail, {}, {}, {}});
    EXPECT_EQ(f.port->calls.size(), 3);
    EXPECT_EQ(f.controller->mode(), DeliveryAuthMode::emailCode);
    EXPECT_EQ(f.controller->cooldown(), 60);
    // Two starts: one for each cooldown. The password request and the ticks in between started
    // none.
    EXPECT_EQ(f.ticker->starts, 2);
}

TEST(DeliveryAuthControllerTest, OneOperationAtATime) {
    ControllerFixture f(DeliveryAuthMode::password);
    // The latch keeps the port's answer pending, so the first submit stays in flight.
    f.port->hold = std::make_shared<Latch>();
    auto first = start(f.controller->submit({}, validEmail, {}, {}, u"secret"_s));
    EXPECT_TRUE(f.controller->isBusy());

    // While busy, a second submit finishes at once without reaching the port.
    auto second = run(f.controller->submit({}, validEmail, {}, {}, u"secret"_s));
    EXPECT_TRUE(second.done);
    f.controller->choose(DeliveryAuthMode::signup);
    EXPECT_EQ(f.controller->mode(), DeliveryAuthMode::password) << "choose is ignored while busy";
    EXPECT_EQ(f.port->calls.size(), 1);

    f.port->hold->release();
    // spinUntil drives the event loop until the held task completes.
    ASSERT_TRUE(spinUntil([&] { return first->done; }));
    EXPECT_FALSE(f.controller->isBusy());
    // Still one call after the release, so the second submit was dropped, not queued.
    EXPECT_EQ(f.port->calls.size(), 1);
}

TEST(DeliveryAuthControllerTest, NothingIsNotifiedAfterDisposal) {
    ControllerFixture f(DeliveryAuthMode::emailOtp);
    f.port->hold = std::make_shared<Latch>();
    auto pending = start(f.controller->submit({}, validEmail, {}, {}, {}));
    // The code request starts the cooldown before its answer comes back.
    ASSERT_TRUE(f.ticker->isRunning());

    QSignalSpy changed(f.controller.get(), &DeliveryAuthController::changed);
    f.controller->dispose();
    // dispose stops the ticker.
    EXPECT_FALSE(f.ticker->isRunning());
    f.tick(3);
    f.port->hold->release();
    ASSERT_TRUE(spinUntil([&] { return pending->done; }));
    // Later fires and the late answer emit no change.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(pending->error);
}

// The controller is destroyed while the port holds a rate-limit refusal. The pending task must
// still complete without error once the answer is released.
TEST(DeliveryAuthControllerTest, DestroyedWhileTheServiceAnswersIsSafe) {
    ControllerFixture f(DeliveryAuthMode::recovery);
    f.port->hold = std::make_shared<Latch>();
    f.port->refusal = AuthError(u"slow down"_s, u"over_email_send_rate_limit"_s, 429);
    auto pending = start(f.controller->submit({}, validEmail, {}, {}, {}));
    f.controller.reset();
    f.port->hold->release();
    ASSERT_TRUE(spinUntil([&] { return pending->done; }));
    EXPECT_FALSE(pending->error);
}

// Which password help the guard's answer gives. The two flags must be JSON booleans, since a
// string "true" yields nothing. Creating an account needs "auth_user_missing" with creation
// allowed and no existing user, both flags present. "password_not_set" needs an existing user.
// "password_exists" needs an existing user for a reset. "member_not_found" gives verify only when
// is_member is false or absent. Unknown statuses and anything that is not an object give nothing.
TEST(DeliveryPasswordHelpTest, GuardAnswersDecideTheHelp) {
    struct Case {
        const char* name;
        QByteArray answer;
        std::optional<DeliveryPasswordHelp> help;
    };
    using H = DeliveryPasswordHelp;
    const QList<Case> cases = {
        {"account to create",
         R"({"is_member":true,"password_status":"auth_user_missing","allow_create_password":true,"has_existing_auth_user":false})",
         H::createAccount},
        {"account to create, creation not allowed",
         R"({"is_member":true,"password_status":"auth_user_missing","allow_create_password":false,"has_existing_auth_user":false})",
         std::nullopt},
        {"account to create, user flag missing",
         R"({"is_member":true,"password_status":"auth_user_missing","allow_create_password":true})",
         std::nullopt},
        {"account without password",
         R"({"is_member":true,"password_status":"password_not_set","has_existing_auth_user":true})",
         H::createVerified},
        {"account without password, no user",
         R"({"is_member":true,"password_status":"password_not_set","has_existing_auth_user":false})",
         std::nullopt},
        {"password exists",
         R"({"is_member":true,"password_status":"password_exists","has_existing_auth_user":true})", H::reset},
        {"password exists, flag as text",
         R"({"is_member":true,"password_status":"password_exists","has_existing_auth_user":"true"})",
         std::nullopt},
        {"not a member", R"({"is_member":false,"password_status":"member_not_found"})", H::verify},
        {"membership unknown", R"({"password_status":"member_not_found"})", H::verify},
        {"member said not found", R"({"is_member":true,"password_status":"member_not_found"})", std::nullopt},
        {"unknown status", R"({"is_member":true,"password_status":"locked","has_existing_auth_user":true})",
         std::nullopt},
        {"not an object", R"([{"is_member":false,"password_status":"member_not_found"}])", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonDocument document = QJsonDocument::fromJson(c.answer);
        // Every answer must parse, so a nothing result comes from the rule and not from bad JSON.
        ASSERT_FALSE(document.isNull());
        // The array case is passed on as an array value so the function sees input that is not an
        // object.
        const QJsonValue answer =
            document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        EXPECT_EQ(deliveryPasswordHelpFor(answer), c.help);
    }
    // A null value and a plain string give no help either.
    EXPECT_EQ(deliveryPasswordHelpFor(QJsonValue()), std::nullopt);
    EXPECT_EQ(deliveryPasswordHelpFor(QJsonValue(u"ok"_s)), std::nullopt);
}
