// The session gate against a real auth client talking to a scripted auth service: which screen
// it shows, when it builds a new workspace page, the pending link, and closing what lies above.

#include "application/delivery_workspace.h"
#include "backend/auth_client.h"
#include "backend/backend_client.h"
#include "data/memory_preference_store.h"
#include "fake_http_server.h"
#include "navigation/delivery_address_book.h"
#include "presentation/login/delivery_auth_gate.h"
#include "presentation/shell/navigator.h"
#include "presentation/workspace/delivery_app_bar_actions.h"
#include "presentation/workspace/delivery_page.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One host serves both as the host the pending link accepts and as the host of every route
// storeLink writes.
const QString linkHost = u"links.example.test"_s;
const QString workspaceId = u"0f8fad5b-d9cb-469f-a165-70867728950e"_s;
const QString storeId = u"7c9e6679-7425-40de-944b-e07fc1f90ae7"_s;

// Makes each user id predictable from the email, so tests can compare identities and
// currentUserId().
QString userIdOf(const QString& email) {
    return u"id-"_s + email;
}

QByteArray sessionFor(const QString& email) {
    const QJsonObject user{{u"id"_s, userIdOf(email)},
                           {u"email"_s, email},
                           {u"email_confirmed_at"_s, u"2025-01-01T09:00:00Z"_s}};
    const QJsonObject session{{u"access_token"_s, QString(u"access-"_s + email)},
                              {u"token_type"_s, u"bearer"_s},
                              {u"expires_in"_s, 3600},
                              {u"refresh_token"_s, QString(u"refresh-"_s + email)},
                              {u"user"_s, user}};
    return QJsonDocument(session).toJson(QJsonDocument::Compact);
}

// A minimal dialog with an int result; the sign-out test expects its task to end with
// std::nullopt.
class PageDialog : public DeliveryDialogOf<int> {};

// Runs a real BackendClient and AuthClient against a FakeHttpServer. The gate is built later, by
// makeGate(), so a test can first sign in or store a pending link.
struct GateFixture {
    FakeHttpServer server;
    HttpClient http;
    std::unique_ptr<BackendClient> backend;
    AuthClient* auth = nullptr;
    MemoryPreferenceStore preferences;
    QString lastEmail;
    // Every identity passed to the workspace factory, in order. Its size counts how many workspace
    // pages were built.
    QList<DeliveryWorkspaceIdentity> built;
    // QPointers become null once a page is deleted, which is how the tests see a page go away.
    QList<QPointer<QWidget>> workspacePages;
    std::function<void()> onSaved;
    DeliveryPage::UpdatesPageFactory updatesPage;
    DeliveryAuthGate* gate = nullptr;
    std::unique_ptr<Navigator> navigator;

    GateFixture() {
        // Sign-in, refresh and code checks all answer a session of the last address seen.
        const auto answer = [this](const FakeRequest& request, QTcpSocket* socket) {
            const QString email = request.json().value("email"_L1).toString();
            if (!email.isEmpty())
                lastEmail = email;
            respond(socket, 200, sessionFor(lastEmail));
        };
        server.route("POST", "/auth/v1/token", answer);
        server.route("POST", "/auth/v1/verify", answer);
        server.reply("POST", "/auth/v1/logout", 204, {});
        BackendOptions options;
        options.autoRefresh = false;
        options.pkce = false;
        options.authTimeout = 3s;
        backend = std::make_unique<BackendClient>(&http, options);
        const QString key = u"sb_publishable_abcdefghijklmnopqrstuvwxyz012345"_s;
        // Initialization must finish before auth() is used by any helper.
        EXPECT_TRUE(run(backend->initialize(server.url(), key)).done);
        auth = &backend->auth();
    }
    // Resetting the navigator first and then spinning lets deferred deletions of the gate and its
    // pages run while the backend and server still exist.
    ~GateFixture() {
        navigator.reset();
        spinFor(10);
    }

    // With realWorkspace true, each identity becomes a DeliveryPage over a new DeliveryWorkspace;
    // otherwise it becomes a plain label.
    void makeGate(bool realWorkspace = false) {
        DeliveryAuthGate::Screens screens;
        screens.login = [] { return new QLabel(u"login"_s); };
        // Keeps the gate's saved callback, so a test can call it as if a new password had been
        // saved.
        screens.recovery = [this](std::function<void()> saved) {
            onSaved = std::move(saved);
            return new QLabel(u"recovery"_s);
        };
        screens.workspace = [this, realWorkspace](const DeliveryWorkspaceIdentity& identity) {
            built.append(identity);
            QWidget* page = realWorkspace ? static_cast<QWidget*>(new DeliveryPage(
                                                new DeliveryWorkspace(backend.get(), {}, identity.userId,
                                                                      {identity.workspaceId, identity.storeId,
                                                                       identity.invoiceNumber}),
                                                updatesPage))
                                          : new QLabel(u"workspace"_s);
            workspacePages.append(page);
            return page;
        };
        gate = new DeliveryAuthGate(
            new DeliverySession(auth, DeliveryPendingLink(&preferences, {}, linkHost)), screens);
        // The gate is the navigator's root, which is why a fully closed stack equals {gate}.
        navigator = std::make_unique<Navigator>(gate);
        navigator->resize(600, 400);
        navigator->show();
    }

    // Writes a record holding the route URL and the current time in milliseconds under the pending
    // link key, as a link waiting for a sign-in.
    void storeLink(const QString& query) {
        const QJsonObject record{{u"route"_s, QString(u"https://"_s + linkHost + u"/?"_s + query)},
                                 {u"at"_s, double(QDateTime::currentMSecsSinceEpoch())}};
        ASSERT_TRUE(
            preferences.setText(DeliveryPendingLink::key(),
                                QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))));
    }
    // True while the key is present; once the gate has consumed the link it turns false.
    bool linkStored() const { return preferences.text(DeliveryPendingLink::key()).has_value(); }

    // A failed ASSERT in these void helpers returns only from the helper, so the test body
    // continues after it.
    void signIn(const QString& email) { ASSERT_TRUE(run(auth->signInWithPassword(email, u"pw"_s)).done); }
    void verifyRecovery(const QString& email) {
        ASSERT_TRUE(run(auth->verifyOtp(email, u"123456"_s, OtpType::recovery)).done);
    }
    void signOut() { ASSERT_TRUE(run(auth->signOut()).done); }
    // Null unless the gate is currently on the workspace screen.
    QWidget* workspacePage() const {
        return gate->screen() == DeliveryAuthGate::Screen::workspace ? gate->screenWidget() : nullptr;
    }
};

} // namespace

// Here the session exists before the gate is built, so it counts as restored. The workspace opens
// with only a user id, the stored link stays unread and not held, and the page pushed above stays
// on top.
TEST(DeliveryAuthGateTest, StartingWithAStoredSessionNeitherReadsTheLinkNorClosesAnything) {
    GateFixture f;
    f.signIn(u"ada@example.com"_s);
    f.storeLink(u"workspace_id="_s + workspaceId);
    f.makeGate();
    auto* above = new QLabel(u"updates"_s);
    f.navigator->push(above);
    spinFor(30);

    EXPECT_EQ(f.gate->screen(), DeliveryAuthGate::Screen::workspace);
    EXPECT_EQ(f.gate->currentUserId(), userIdOf(u"ada@example.com"_s));
    EXPECT_TRUE(f.linkStored()) << "the pending link is for a sign-in, not a restored session";
    EXPECT_FALSE(f.gate->heldLink());
    EXPECT_EQ(f.navigator->topPage(), above);
    ASSERT_EQ(f.built.size(), 1);
    EXPECT_EQ(f.built[0], (DeliveryWorkspaceIdentity{userIdOf(u"ada@example.com"_s), {}, {}, {}}));
}

TEST(DeliveryAuthGateTest, SignInPicksUpThePendingLinkOnceAndKeepsIt) {
    GateFixture f;
    f.makeGate();
    EXPECT_EQ(f.gate->screen(), DeliveryAuthGate::Screen::login);
    EXPECT_EQ(DeliveryAddressBook::instance().current(), DeliveryRoute::signIn);

    // The workspace id is stored in uppercase, but the identity holds it in lowercase, together
    // with the store id and the "F-12" invoice number.
    f.storeLink(u"workspace_id="_s + workspaceId.toUpper() + u"&store_id="_s + storeId +
                u"&invoice_number=F-12"_s);
    f.signIn(u"ada@example.com"_s);
    EXPECT_FALSE(f.linkStored());
    EXPECT_EQ(f.gate->screen(), DeliveryAuthGate::Screen::workspace);
    const DeliveryWorkspaceIdentity withLink{userIdOf(u"ada@example.com"_s), workspaceId, storeId, u"F-12"_s};
    EXPECT_EQ(f.gate->workspaceIdentity(), withLink);
    EXPECT_EQ(f.built.last(), withLink);

    // A later link is consumed but dropped: the first one stays for the gate's life.
    f.signOut();
    // This second link uses the store id as its workspace id. It is removed from the preferences,
    // but heldLink still holds the first link, and bob's identity reuses all of the first link's
    // values.
    f.storeLink(u"workspace_id="_s + storeId);
    f.signIn(u"bob@example.com"_s);
    EXPECT_FALSE(f.linkStored());
    EXPECT_EQ(f.gate->heldLink()->workspaceId(), workspaceId);
    EXPECT_EQ(f.built.last(),
              (DeliveryWorkspaceIdentity{userIdOf(u"bob@example.com"_s), workspaceId, storeId, u"F-12"_s}));
}

// A refresh for the same user keeps the page. A new user, or the same user signing in again after
// a sign-out, gets a new page: built ends at 3 (ada, bob, bob).
TEST(DeliveryAuthGateTest, EveryChangeOfUserBuildsAFreshWorkspacePage) {
    GateFixture f;
    f.makeGate();
    f.signIn(u"ada@example.com"_s);
    QPointer<QWidget> first = f.workspacePage();
    ASSERT_TRUE(first);

    ASSERT_TRUE(run(f.auth->refreshSession()).done);
    EXPECT_EQ(f.workspacePage(), first) << "a refreshed token is the same user";

    f.signIn(u"bob@example.com"_s);
    QPointer<QWidget> second = f.workspacePage();
    EXPECT_NE(second, first);
    spinFor(20);
    // The old page is deleted only after events run, so the spin comes before the QPointer check.
    EXPECT_FALSE(first) << "the other user's page is gone";

    f.signOut();
    EXPECT_EQ(f.gate->screen(), DeliveryAuthGate::Screen::login);
    f.signIn(u"bob@example.com"_s);
    EXPECT_NE(f.workspacePage(), second) << "signing in again starts afresh";
    EXPECT_EQ(f.built.size(), 3);
}

TEST(DeliveryAuthGateTest, RecoveryShowsTheNewPasswordScreenUntilSavedOrSignedOut) {
    GateFixture f;
    f.makeGate();
    // A recovery code check shows the new-password screen under the passwordReset route, instead
    // of the workspace.
    f.verifyRecovery(u"ada@example.com"_s);
    EXPECT_EQ(f.gate->screen(), DeliveryAuthGate::Screen::recovery);
    EXPECT_TRUE(f.gate->isRecovering());
    EXPECT_EQ(DeliveryAddressBook::instance().current(), DeliveryRoute::passwordReset);

    // A password recovery followed by a sign-out: the next sign-in shows the workspace.
    f.signOut();
    EXPECT_FALSE(f.gate->isRecovering());
    EXPECT_EQ(f.gate->screen(), DeliveryAuthGate::Screen::login);
    f.signIn(u"ada@example.com"_s);
    EXPECT_EQ(f.gate->screen(), DeliveryAuthGate::Screen::workspace);

    f.verifyRecovery(u"ada@example.com"_s);
    EXPECT_EQ(f.gate->screen(), DeliveryAuthGate::Screen::recovery);
    ASSERT_TRUE(f.onSaved);
    // Calling the stored callback leaves recovery and moves straight to the workspace screen.
    f.onSaved();
    EXPECT_FALSE(f.gate->isRecovering());
    EXPECT_EQ(f.gate->screen(), DeliveryAuthGate::Screen::workspace);
}

TEST(DeliveryAuthGateTest, SignOutClosesPagesAndDialogsAboveAfterTheFrame) {
    GateFixture f;
    f.makeGate();
    f.signIn(u"ada@example.com"_s);
    spinFor(20);
    QPointer<QWidget> above = new QLabel(u"invitations"_s);
    f.navigator->push(above);
    auto* dialog = new PageDialog;
    auto waiting = start(f.navigator->show<int>(dialog));
    ASSERT_EQ(f.navigator->topDialog(), dialog);

    // The sign-out is called without waiting on its result, so the checks right after it see the
    // state before the frame passes: the screen has already switched, but the dialog is still
    // open.
    f.auth->signOut();
    EXPECT_EQ(f.gate->screen(), DeliveryAuthGate::Screen::login)
        << "the login screen replaces the workspace at once";
    EXPECT_EQ(f.navigator->topDialog(), dialog) << "closing waits for the frame";

    ASSERT_TRUE(spinUntil([&] { return waiting->done; }));
    ASSERT_TRUE(waiting->value);
    EXPECT_EQ(*waiting->value, std::nullopt) << "dismissed";
    // The dialog's task ends dismissed, the pushed page is popped, and the stack is back to the
    // gate alone. The page itself is deleted only after further spinning.
    EXPECT_EQ(f.navigator->pages(), QList<QWidget*>{f.gate});
    spinFor(20);
    EXPECT_FALSE(above);
}

TEST(DeliveryAuthGateTest, WorkspaceTopBarOpensUpdatesRefreshesAndSignsOut) {
    GateFixture f;
    QString updatesFor;
    // Records the store name and email joined by " / ", so the test sees which store name and
    // email the updates page received.
    f.updatesPage = [&](const QString& storeName, const std::optional<QString>& email) {
        updatesFor = storeName + u" / "_s + email.value_or(QString());
        return new QLabel(u"updates"_s);
    };
    f.makeGate(true);
    f.signIn(u"ada@example.com"_s);
    auto* page = qobject_cast<DeliveryPage*>(f.workspacePage());
    ASSERT_TRUE(page);
    DeliveryAppBarActions* actions = page->actions();
    EXPECT_EQ(actions->updatesButton()->toolTip(), u"Mises à jour Windows"_s);
    EXPECT_EQ(actions->refreshButton()->toolTip(), u"Actualiser"_s);
    EXPECT_EQ(actions->signOutButton()->toolTip(), u"Déconnexion"_s);

    // The workspace's first read fails against this auth-only service; refresh waits for it.
    ASSERT_TRUE(spinUntil([&] { return actions->refreshButton()->isEnabled(); }));
    QSignalSpy refresh(page, &DeliveryPage::refreshRequested);
    QTest::mouseClick(actions->refreshButton(), Qt::LeftButton);
    EXPECT_EQ(refresh.count(), 1);

    QTest::mouseClick(actions->updatesButton(), Qt::LeftButton);
    EXPECT_EQ(f.navigator->pages().size(), 2);
    EXPECT_EQ(DeliveryAddressBook::instance().current(), DeliveryRoute::updates);
    EXPECT_EQ(updatesFor, u"Aucune boutique sélectionnée / ada@example.com"_s);
    f.navigator->pop();

    // A pending mutation disables sign-out and updates. Busy disables only refresh and leaves
    // sign-out enabled.
    actions->setPendingMutation(true);
    EXPECT_FALSE(actions->signOutButton()->isEnabled());
    EXPECT_FALSE(actions->updatesButton()->isEnabled());
    actions->setPendingMutation(false);
    actions->setBusy(true);
    EXPECT_FALSE(actions->refreshButton()->isEnabled());
    EXPECT_TRUE(actions->signOutButton()->isEnabled());

    QPointer<DeliveryPage> gone = page;
    // Sign-out through the top bar clears the session and shows login at once. The DeliveryPage is
    // deleted only after spinning.
    QTest::mouseClick(actions->signOutButton(), Qt::LeftButton);
    EXPECT_FALSE(f.auth->currentSession());
    EXPECT_EQ(f.gate->screen(), DeliveryAuthGate::Screen::login);
    spinFor(30);
    EXPECT_FALSE(gone);
}

// A recovery sign-in with a stored link builds no workspace page at all, because such a page would
// start reading before the new password is set.
TEST(DeliveryAuthGateTest, RecoverySignInWithAPendingLinkBuildsNoWorkspacePage) {
    GateFixture f;
    f.makeGate();
    f.storeLink(u"workspace_id="_s + workspaceId);
    f.verifyRecovery(u"ada@example.com"_s);
    EXPECT_EQ(f.gate->screen(), DeliveryAuthGate::Screen::recovery);
    EXPECT_TRUE(f.built.isEmpty()) << "a workspace page would start reading before the new password";
}
