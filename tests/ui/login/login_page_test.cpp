// The login and new-password screens wired to a scripted auth service: what a click or Enter
// reaches, what the screens show, and the password help flow through its dialog.

#include "application/delivery_auth_controller.h"
#include "fake_delivery_auth_port.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/login/delivery_password_help_dialog.h"
#include "presentation/login/login_page.h"
#include "presentation/login/password_recovery_page.h"
#include "presentation/login/trevando_brand.h"
#include "presentation/shell/navigator.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace auth_test;
using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Parses the text as a JSON object and returns it as a value. Text that does not parse gives an
// empty object.
QJsonValue jsonOf(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// Starts the page in password mode with a ManualTicker. The page owns the ticker through the
// unique_ptr, and the raw pointer is kept so tests can fire ticks by hand.
struct LoginFixture {
    std::shared_ptr<FakeAuthPort> port = std::make_shared<FakeAuthPort>();
    ManualTicker* ticker = new ManualTicker;
    LoginPage* page =
        new LoginPage(port, DeliveryAuthMode::password, std::unique_ptr<DeliveryTicker>(ticker));
    std::unique_ptr<Navigator> navigator = std::make_unique<Navigator>(page);

    LoginFixture() {
        navigator->resize(900, 900);
        navigator->show();
    }

    // Looks a field up by object name. If it is missing, it adds a non-fatal failure naming the
    // object and returns null.
    DeliveryTextField* field(const QString& name) const {
        auto* found = page->findChild<DeliveryTextField*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    QPushButton* button(const QString& name) const {
        auto* found = page->findChild<QPushButton*>(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found;
    }
    QLabel* label(const QString& name) const { return page->findChild<QLabel*>(name); }
    // Uses isVisibleTo(page), so the answer depends on the page's own visibility rules rather than
    // on the window being shown.
    bool shows(const QString& name) const {
        const QWidget* widget = page->findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(page);
    }
    void type(const QString& name, const QString& text) { field(name)->setText(text); }
    void click(const QString& name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Lets the fake's answers and the queued dialog results arrive.
    void settle() { spinFor(30); }
    // Null unless the top dialog is the password help dialog.
    DeliveryPasswordHelpDialog* dialog() const {
        return qobject_cast<DeliveryPasswordHelpDialog*>(navigator->topDialog());
    }
};

} // namespace

TEST(LoginPageTest, RefusedPasswordOffersTheResetAndKeepsTheAddress) {
    LoginFixture f;
    f.port->refusal = AuthError(u"Invalid login credentials"_s, u"invalid_credentials"_s, 400);
    f.port->guardAnswer =
        jsonOf(R"({"is_member":true,"password_status":"password_exists","has_existing_auth_user":true})");
    f.type(u"emailField"_s, u" Ada@Example.com "_s);
    f.type(u"passwordField"_s, u"wrong"_s);
    f.click(u"submitButton"_s);

    ASSERT_TRUE(spinUntil([&] { return f.dialog() != nullptr; }));
    EXPECT_EQ(f.dialog()->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"Mot de passe oublié ?"_s);
    EXPECT_EQ(f.port->calls, (QList<Call>{{u"password"_s, {u"Ada@Example.com"_s, u"wrong"_s}},
                                          {u"passwordGuard"_s, {u"ada@example.com"_s}}}));
    // While the help dialog is open, submit is disabled and shows "Patientez…", and the signup
    // chip is disabled too.
    EXPECT_TRUE(f.page->isHelpPending());
    EXPECT_FALSE(f.button(u"submitButton"_s)->isEnabled());
    EXPECT_EQ(f.button(u"submitButton"_s)->text(), u"Patientez…"_s);
    EXPECT_FALSE(f.button(u"signupChip"_s)->isEnabled());

    // OK switches to recovery mode. The email field keeps its raw text, and the password is
    // cleared and hidden. The title stays the sign-in title and no chip is checked.
    QTest::mouseClick(f.dialog()->okButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !f.page->isHelpPending(); }));
    EXPECT_EQ(f.page->controller()->mode(), DeliveryAuthMode::recovery);
    EXPECT_EQ(f.field(u"emailField"_s)->text(), u" Ada@Example.com "_s);
    EXPECT_EQ(f.field(u"passwordField"_s)->text(), QString());
    EXPECT_FALSE(f.shows(u"passwordField"_s));
    EXPECT_EQ(f.page->title(), LoginPage::signInTitle());
    EXPECT_EQ(f.button(u"submitButton"_s)->text(), u"Recevoir les instructions"_s);
    for (const QString& chip : {u"passwordChip"_s, u"emailOtpChip"_s, u"signupChip"_s})
        EXPECT_FALSE(f.button(chip)->isChecked()) << "recovery has no chip";
}

TEST(LoginPageTest, MissingAccountLeadsToCreatingAPasswordUntilAChipIsChosen) {
    LoginFixture f;
    f.port->refusal = AuthError(u"Invalid login credentials"_s, u"invalid_credentials"_s, 400);
    // auth_user_missing with allow_create_password gives the "Créez votre mot de passe" dialog. OK
    // then turns the screen into signup mode, with the name field and note shown.
    f.port->guardAnswer = jsonOf(R"({"is_member":true,"password_status":"auth_user_missing",)"
                                 R"("allow_create_password":true,"has_existing_auth_user":false})");
    f.type(u"emailField"_s, u"paul@example.com"_s);
    f.type(u"passwordField"_s, u"guess"_s);
    // Return in the password field submits just as the button does.
    QTest::keyClick(f.field(u"passwordField"_s)->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return f.dialog() != nullptr; }));
    EXPECT_EQ(f.dialog()->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"Créez votre mot de passe"_s);
    QTest::mouseClick(f.dialog()->okButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !f.page->isHelpPending(); }));

    EXPECT_EQ(f.page->controller()->mode(), DeliveryAuthMode::signup);
    EXPECT_EQ(f.page->title(), LoginPage::createPasswordTitle());
    EXPECT_TRUE(f.button(u"signupChip"_s)->isChecked());
    EXPECT_TRUE(f.shows(u"firstNameField"_s));
    EXPECT_TRUE(f.shows(u"signupNote"_s));
    EXPECT_EQ(f.button(u"submitButton"_s)->text(), u"Créer le compte"_s);

    // Choosing another chip ends the create-password screen and brings back the sign-in title.
    f.click(u"emailOtpChip"_s);
    EXPECT_EQ(f.page->title(), LoginPage::signInTitle());
    EXPECT_EQ(f.page->controller()->mode(), DeliveryAuthMode::emailOtp);
}

TEST(LoginPageTest, HelpThatFailsOrIsCancelledLeavesTheRefusal) {
    // When the guard call fails no dialog opens; when the user cancels, the dialog closes. Either
    // way the screen returns to password mode, shows refusedMessage, re-enables submit and keeps
    // the typed password.
    for (const bool guardFails : {true, false}) {
        SCOPED_TRACE(guardFails ? "guard fails" : "user cancels");
        LoginFixture f;
        f.port->refusal = AuthError(u"Invalid login credentials"_s, u"invalid_credentials"_s, 400);
        f.port->guardFails = guardFails;
        f.port->guardAnswer = jsonOf(R"({"is_member":false,"password_status":"member_not_found"})");
        f.type(u"emailField"_s, u"ada@example.com"_s);
        f.type(u"passwordField"_s, u"wrong"_s);
        f.click(u"submitButton"_s);
        if (!guardFails) {
            ASSERT_TRUE(spinUntil([&] { return f.dialog() != nullptr; }));
            EXPECT_EQ(f.dialog()->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"Créer ou réinitialiser"_s);
            QTest::mouseClick(f.dialog()->cancelButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(spinUntil([&] { return !f.page->isHelpPending(); }));
        EXPECT_EQ(f.navigator->topDialog(), nullptr);
        EXPECT_EQ(f.page->controller()->mode(), DeliveryAuthMode::password);
        EXPECT_EQ(f.label(u"errorLabel"_s)->text(), DeliveryAuthController::refusedMessage());
        EXPECT_TRUE(f.shows(u"errorLabel"_s));
        EXPECT_TRUE(f.button(u"submitButton"_s)->isEnabled());
        EXPECT_EQ(f.field(u"passwordField"_s)->text(), u"wrong"_s) << "inputs keep their text on failure";
    }
}

TEST(LoginPageTest, CodeRequestCountsDownAndHoldsBackAnotherEmail) {
    LoginFixture f;
    f.click(u"emailOtpChip"_s);
    EXPECT_FALSE(f.shows(u"passwordField"_s));
    EXPECT_EQ(f.button(u"submitButton"_s)->text(), u"Recevoir mon code"_s);
    f.type(u"emailField"_s, u"ada@example.com"_s);
    f.click(u"submitButton"_s);
    f.settle();

    // A code request makes exactly one requestCode call. It moves to emailCode mode, shows the
    // code field and makes the email read-only.
    EXPECT_EQ(f.port->calls, (QList<Call>{{u"requestCode"_s, {u"ada@example.com"_s}}}));
    EXPECT_EQ(f.page->controller()->mode(), DeliveryAuthMode::emailCode);
    EXPECT_TRUE(f.shows(u"codeField"_s));
    EXPECT_TRUE(f.field(u"emailField"_s)->lineEdit()->isReadOnly());
    EXPECT_EQ(f.button(u"submitButton"_s)->text(), u"Vérifier le code"_s);
    EXPECT_EQ(f.label(u"infoLabel"_s)->text(), DeliveryAuthController::codeSentMessage());
    // The countdown starts at 60 seconds, and each fire() takes one second off: 60 becomes 59.
    EXPECT_EQ(f.label(u"cooldownLabel"_s)->text(), u"Nouvelle demande dans 60 s."_s);
    f.ticker->fire();
    EXPECT_EQ(f.label(u"cooldownLabel"_s)->text(), u"Nouvelle demande dans 59 s."_s);

    // Back to the code request: the countdown belongs to the controller and keeps running.
    f.click(u"emailOtpChip"_s);
    EXPECT_TRUE(f.shows(u"cooldownLabel"_s));
    f.click(u"submitButton"_s);
    f.settle();
    EXPECT_EQ(f.port->calls.size(), 1);
    EXPECT_FALSE(f.shows(u"errorLabel"_s));
    EXPECT_FALSE(f.shows(u"infoLabel"_s));
    // After 58 more ticks the countdown is at 1 (59 − 58), and the next tick hides the label.
    for (int i = 0; i < 58; ++i)
        f.ticker->fire();
    EXPECT_EQ(f.label(u"cooldownLabel"_s)->text(), u"Nouvelle demande dans 1 s."_s);
    f.ticker->fire();
    EXPECT_FALSE(f.shows(u"cooldownLabel"_s));
}

TEST(LoginPageTest, OneRequestAtATimeAndSecretsClearedOnceUsed) {
    LoginFixture f;
    // The latch keeps the sign-in call pending, so the second click and the Return key both arrive
    // while it is busy and add no call.
    f.port->hold = std::make_shared<Latch>();
    f.click(u"passwordChip"_s);
    f.type(u"emailField"_s, u"ada@example.com"_s);
    f.type(u"passwordField"_s, u"with spaces "_s);
    f.click(u"submitButton"_s);
    f.click(u"submitButton"_s);
    QTest::keyClick(f.field(u"passwordField"_s)->lineEdit(), Qt::Key_Return);

    EXPECT_EQ(f.port->calls.size(), 1);
    // The password is sent exactly as typed, trailing space included.
    EXPECT_EQ(f.port->calls.value(0).arguments.value(1), u"with spaces "_s);
    EXPECT_EQ(f.button(u"submitButton"_s)->text(), u"Patientez…"_s);
    EXPECT_FALSE(f.button(u"forgotButton"_s)->isEnabled());
    EXPECT_FALSE(f.field(u"passwordField"_s)->isEnabled());
    EXPECT_TRUE(f.field(u"emailField"_s)->lineEdit()->isReadOnly());

    // Releasing the latch ends the request. After that the password field is empty and the button
    // is back to "Se connecter".
    f.port->hold->release();
    ASSERT_TRUE(spinUntil([&] { return !f.page->controller()->isBusy(); }));
    f.settle();
    EXPECT_EQ(f.field(u"passwordField"_s)->text(), QString());
    EXPECT_EQ(f.button(u"submitButton"_s)->text(), u"Se connecter"_s);
}

TEST(LoginPageTest, ClosingTheScreenMidRequestIsSafe) {
    // The fixture is destroyed while the call is held. The port is kept alive through its own
    // shared_ptr so the latch can still be released afterwards. The test passes if the late answer
    // runs through without failing.
    auto f = std::make_unique<LoginFixture>();
    f->port->hold = std::make_shared<Latch>();
    std::shared_ptr<FakeAuthPort> port = f->port;
    f->type(u"emailField"_s, u"ada@example.com"_s);
    f->type(u"passwordField"_s, u"secret"_s);
    f->click(u"submitButton"_s);
    ASSERT_EQ(port->calls.size(), 1);
    f.reset();
    port->hold->release();
    spinFor(30);
    SUCCEED();
}

TEST(PasswordRecoveryPageTest, SavesOnlyTwoEqualPasswordsOfEightCharacters) {
    struct Case {
        const char* name;
        QString password;
        QString confirmation;
        bool saved;
    };
    // A password is saved only if both entries are equal and at least 8 characters long. Spaces
    // count: "   1234 " is 8 characters. A too-short pair and two different passwords both give
    // mismatchMessage.
    const QList<Case> cases = {
        {"7 characters twice", u"1234567"_s, u"1234567"_s, false},
        {"two different 8-character passwords", u"12345678"_s, u"12345679"_s, false},
        {"spaces count", u"   1234 "_s, u"   1234 "_s, true},
        {"the same 8 characters twice", u"12345678"_s, u"12345678"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto port = std::make_shared<FakeAuthPort>();
        int savedCount = 0;
        PasswordRecoveryPage page(port, [&] { ++savedCount; });
        page.findChild<DeliveryTextField*>(u"newPasswordField"_s)->setText(c.password);
        page.findChild<DeliveryTextField*>(u"confirmPasswordField"_s)->setText(c.confirmation);
        QTest::mouseClick(page.findChild<QPushButton*>(u"saveButton"_s), Qt::LeftButton);
        spinFor(20);
        EXPECT_EQ(savedCount, c.saved ? 1 : 0);
        // A save makes one changePassword call with the password as typed, shows no error and
        // clears the new-password field.
        if (c.saved) {
            EXPECT_EQ(port->calls, (QList<Call>{{u"changePassword"_s, {c.password}}}));
            EXPECT_EQ(page.error(), QString());
            EXPECT_EQ(page.findChild<DeliveryTextField*>(u"newPasswordField"_s)->text(), QString());
        } else {
            EXPECT_TRUE(port->calls.isEmpty());
            EXPECT_EQ(page.error(), PasswordRecoveryPage::mismatchMessage());
        }
    }
}

TEST(PasswordRecoveryPageTest, RefusedChangeKeepsTheScreen) {
    auto port = std::make_shared<FakeAuthPort>();
    port->hold = std::make_shared<Latch>();
    port->refusal = AuthError(u"New password should be different"_s, u"same_password"_s, 422);
    int savedCount = 0;
    PasswordRecoveryPage page(port, [&] { ++savedCount; });
    page.findChild<DeliveryTextField*>(u"newPasswordField"_s)->setText(u"12345678"_s);
    page.findChild<DeliveryTextField*>(u"confirmPasswordField"_s)->setText(u"12345678"_s);
    auto* save = page.findChild<QPushButton*>(u"saveButton"_s);
    QTest::mouseClick(save, Qt::LeftButton);
    // While the change is held the page reports saving and disables Save, so the second click adds
    // no call.
    EXPECT_TRUE(page.isSaving());
    EXPECT_FALSE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    port->hold->release();
    spinFor(20);
    EXPECT_EQ(port->calls.size(), 1);
    EXPECT_EQ(savedCount, 0);
    EXPECT_FALSE(page.isSaving());
    // A refusal leaves the page open, calls no saved callback, shows refusedMessage and keeps the
    // typed password.
    EXPECT_EQ(page.error(), PasswordRecoveryPage::refusedMessage());
    EXPECT_EQ(page.findChild<DeliveryTextField*>(u"newPasswordField"_s)->text(), u"12345678"_s);
}

TEST(TrevandoBrandTest, TheMarkIsEmbeddedAndTheNameCanBeLeftOut) {
    // The embedded mark is 256×256 but is shown in a 32×32 label. setCompact(true) hides the name
    // label.
    EXPECT_EQ(TrevandoBrand::logo().size(), QSize(256, 256));
    TrevandoBrand brand(false);
    auto* logo = brand.findChild<QLabel*>(u"trevandoLogo"_s);
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->accessibleName(), u"Logo Trevando"_s);
    EXPECT_EQ(logo->size(), QSize(32, 32));
    EXPECT_TRUE(brand.findChild<QLabel*>(u"trevandoName"_s)->isVisibleTo(&brand));
    brand.setCompact(true);
    EXPECT_FALSE(brand.findChild<QLabel*>(u"trevandoName"_s)->isVisibleTo(&brand));
}
