// Joining a shop: the entry dialog (hidden input, the one error that keeps it open, "Annuler"), the
// joining page in each of its states, and the flow from the dialog to the page and back.

#include "application/delivery_invitation_join.h"
#include "application/delivery_workspace.h"
#include "build_settings.h"
#include "data/delivery_invitation_reader.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/delivery_top_bar.h"
#include "presentation/join/enter_delivery_invitation.h"
#include "presentation/join/invitation_entry_dialog.h"
#include "presentation/join/join_courier_page.h"
#include "presentation/shell/delivery_route_marker.h"
#include "presentation/shell/navigator.h"
#include "scripted_delivery_repository.h"
#include "scripted_invitation_rpc.h"
#include "task_runner.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// A 64-character token made of one 16-character block repeated four times. The dialog test shows
// that this lowercase form is accepted and that its uppercase form is refused.
const QString token = u"0123456789abcdef"_s.repeated(4);
// The host comes from the build settings and the token follows "/join#invite=". The dialog test
// shows that adding "&x=1" after the token makes the link invalid, while spaces around the link
// are accepted.
const QString inviteLink =
    u"https://"_s + QStringLiteral(TREVANDO_PUBLIC_WEB_HOST) + u"/join#invite="_s + token;
// With status "active" the page offers the name fields and the accept button. The
// accepted-invitation test copies this record and changes only the status to reach the continue
// state.
const Record invitation{
    {u"workspace_name"_s, u"Maison Ekwa"_s}, {u"store_name"_s, u"Ekwa Akwa"_s}, {u"status"_s, u"active"_s}};

// Returns the name of the read RPC. The tests use it as the key into the script's held, answers
// and refuse sets and into count().
QString read() {
    return ScriptedInvitationRpc::readFunction();
}
// Returns the name of the accept RPC, used the same way as read() to hold, refuse or count accept
// calls.
QString accept() {
    return ScriptedInvitationRpc::acceptFunction();
}

// Holds one JoinCourierPage together with counters for its two callbacks. The script is a
// shared_ptr that is also handed to the reader, so a test can change answers, holds and refusals
// after the page exists.
struct PageFixture {
    std::shared_ptr<ScriptedInvitationRpc> script = std::make_shared<ScriptedInvitationRpc>();
    // Incremented by the third constructor argument; the leave and continue buttons raise it.
    int done = 0;
    // Incremented by the second constructor argument; the other-account button raises it.
    int signOuts = 0;
    std::unique_ptr<JoinCourierPage> page;

    // The default names show the page prefilling its fields. Passing two empty strings, as the
    // accepting test does, leaves both fields blank.
    JoinCourierPage& open(const QString& first = u"Zoé"_s, const QString& last = u"Kouam"_s) {
        page = std::make_unique<JoinCourierPage>(
            new DeliveryInvitationJoin(ScriptedInvitationRpc::reader(script), token, first, last),
            [this] { ++signOuts; }, [this] { ++done; });
        // A fixed size keeps the layout predictable, so the invitation box width can be compared
        // with maximumColumnWidth.
        page->resize(560, 720);
        page->show();
        return *page;
    }
    // Returns spinUntil's result, so a caller that asserts on it fails if the join never stops
    // being busy.
    bool settled() const {
        return spinUntil([this] { return !page->join()->isBusy(); });
    }
    // The controls that could start something, with whether each is enabled.
    QList<bool> enabled() const {
        // The order is first name, last name, accept, other account, leave; allEnabled and
        // noneEnabled below rely on it.
        return {page->firstNameField()->isEnabled(), page->lastNameField()->isEnabled(),
                page->acceptButton()->isEnabled(), page->otherAccountButton()->isEnabled(),
                page->leaveButton()->isEnabled()};
    }
};

// Five entries, one for each control that enabled() returns.
const QList<bool> allEnabled{true, true, true, true, true};
const QList<bool> noneEnabled{false, false, false, false, false};

} // namespace

TEST(InvitationEntryDialog, TheInputIsHiddenAndOnlyAValidLinkOrCodeEndsIt) {
    Navigator navigator(new QLabel(u"Accueil"_s));
    navigator.resize(800, 600);
    navigator.show();
    auto* dialog = new InvitationEntryDialog;
    // start() runs the dialog's task. answer->done turns true when the dialog ends, and
    // answer->value then holds the optional token.
    auto answer = start(navigator.show(dialog));
    // Password echo mode hides the link while it is typed, and the next check makes sure no
    // predictive text is kept for it.
    EXPECT_EQ(dialog->field()->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog->field()->lineEdit()->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
    EXPECT_TRUE(dialog->error().isEmpty());

    // Three refused inputs: empty, the token in uppercase, and a valid link with a trailing query
    // part. Each one gives the same error, leaves the dialog on top and keeps the typed text.
    for (const QString& text : QStringList{QString(), token.toUpper(), inviteLink + u"&x=1"_s}) {
        dialog->field()->setText(text);
        QTest::mouseClick(dialog->continueButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->error(), u"Lien ou code Trevando non valide."_s);
        EXPECT_EQ(navigator.topDialog(), dialog) << "stays open";
        EXPECT_TRUE(dialog->field()->text() == text) << "keeps what was typed";
    }
    // Surrounding spaces are stripped, and Return in the field submits just as Continue does. The
    // result is the bare token, not the whole link.
    dialog->field()->setText(u"  "_s + inviteLink + u" "_s);
    QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return answer->done; }));
    ASSERT_TRUE(answer->value);
    EXPECT_EQ(*answer->value, token);

    // Even with a valid token typed, Annuler finishes the task with an empty optional: none->value
    // exists but holds no token.
    auto* cancelled = new InvitationEntryDialog;
    auto none = start(navigator.show(cancelled));
    cancelled->field()->setText(token);
    QTest::mouseClick(cancelled->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return none->done; }));
    ASSERT_TRUE(none->value);
    EXPECT_FALSE(*none->value);
}

TEST(JoinCourierPage, BusyUntilTheFirstReadThenShowsTheInvitation) {
    PageFixture f;
    // Holding the read before open() keeps the page's first read in flight until held is cleared,
    // so the busy state can be inspected.
    f.script->held.insert(read());
    f.script->answers.insert(read(), invitation);
    JoinCourierPage& page = f.open();
    EXPECT_EQ(page.topBar()->title(), u"Rejoindre les livreurs"_s);
    EXPECT_TRUE(page.progressLine()->isVisible());
    EXPECT_FALSE(page.invitationBox()->isVisible());
    EXPECT_EQ(f.enabled(), noneEnabled);
    EXPECT_EQ(page.firstNameField()->text(), u"Zoé"_s) << "prefilled from the profile";
    EXPECT_EQ(page.lastNameField()->text(), u"Kouam"_s);
    // The name fields cap input at 120 characters.
    EXPECT_EQ(page.firstNameField()->lineEdit()->maxLength(), 120);

    f.script->held.clear();
    ASSERT_TRUE(f.settled());
    EXPECT_FALSE(page.progressLine()->isVisible());
    EXPECT_TRUE(page.invitationBox()->isVisible());
    EXPECT_EQ(page.workspaceLabel()->text(), u"Workspace : Maison Ekwa"_s);
    EXPECT_EQ(page.storeLabel()->text(), u"Boutique : Ekwa Akwa"_s);
    // Plain-text format makes Qt show a workspace name containing markup as literal text.
    EXPECT_EQ(page.workspaceLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(page.acceptButton()->isVisible());
    EXPECT_FALSE(page.continueButton()->isVisible());
    EXPECT_FALSE(page.errorLabel()->isVisible());
    EXPECT_EQ(f.enabled(), allEnabled);
    EXPECT_LE(page.invitationBox()->width(), JoinCourierPage::maximumColumnWidth);
}

// A refused read hides the invitation box and leaves only the error and the two text buttons. Each
// button fires only its own callback, once.
TEST(JoinCourierPage, AnUnreadableInvitationLeavesTheErrorAndTheTwoTextButtons) {
    PageFixture f;
    f.script->refuse(read());
    JoinCourierPage& page = f.open();
    ASSERT_TRUE(f.settled());
    EXPECT_FALSE(page.invitationBox()->isVisible());
    EXPECT_EQ(page.errorLabel()->text(),
              u"Invitation inaccessible. Connectez-vous avec l’adresse invitée et vérifiez sa validité."_s);
    EXPECT_TRUE(page.errorLabel()->isVisible());
    EXPECT_TRUE(page.otherAccountButton()->isVisible() && page.otherAccountButton()->isEnabled());
    EXPECT_TRUE(page.leaveButton()->isVisible() && page.leaveButton()->isEnabled());

    QTest::mouseClick(page.otherAccountButton(), Qt::LeftButton);
    EXPECT_EQ(f.signOuts, 1);
    QTest::mouseClick(page.leaveButton(), Qt::LeftButton);
    EXPECT_EQ(f.done, 1);
}

// When the status is "accepted" the page shows Continue in place of the name fields and Accept.
// Continue ends the page without any accept call.
TEST(JoinCourierPage, AnAcceptedInvitationOffersContinue) {
    PageFixture f;
    Record accepted = invitation;
    accepted.insert(u"status"_s, u"accepted"_s);
    f.script->answers.insert(read(), accepted);
    JoinCourierPage& page = f.open();
    ASSERT_TRUE(f.settled());
    EXPECT_TRUE(page.continueButton()->isVisible());
    EXPECT_FALSE(page.firstNameField()->isVisible());
    EXPECT_FALSE(page.acceptButton()->isVisible());
    QTest::mouseClick(page.continueButton(), Qt::LeftButton);
    EXPECT_EQ(f.done, 1);
    EXPECT_EQ(f.script->count(accept()), 0);
}

TEST(JoinCourierPage, AcceptingDisablesEverythingAndARefusalKeepsTheNames) {
    PageFixture f;
    f.script->answers.insert(read(), invitation);
    JoinCourierPage& page = f.open(QString(), QString());
    ASSERT_TRUE(f.settled());

    // Blank names: nothing at all.
    page.firstNameField()->setText(u"  "_s);
    // Spaces alone in the first name count as blank, so the click starts nothing. spinFor(20)
    // gives any queued call time to show up before the count is read.
    QTest::mouseClick(page.acceptButton(), Qt::LeftButton);
    spinFor(20);
    EXPECT_EQ(f.script->count(accept()), 0);
    EXPECT_FALSE(page.errorLabel()->isVisible());
    EXPECT_FALSE(page.progressLine()->isVisible());

    page.firstNameField()->setText(u"Zoé"_s);
    // The trailing space stays in the field after the refusal, but the accept call sends "Kouam"
    // trimmed.
    page.lastNameField()->setText(u"Kouam "_s);
    // The accept call is both refused and held. While held, the progress line is visible and all
    // five controls are disabled; releasing it brings the refusal.
    f.script->refuse(accept());
    f.script->held.insert(accept());
    QTest::mouseClick(page.acceptButton(), Qt::LeftButton);
    EXPECT_TRUE(page.progressLine()->isVisible());
    EXPECT_EQ(f.enabled(), noneEnabled);

    f.script->held.clear();
    ASSERT_TRUE(f.settled());
    EXPECT_EQ(
        page.errorLabel()->text(),
        u"Adhésion refusée. Un compte déjà propriétaire ou doté d’autres accès doit être affecté par son "
        u"propriétaire de workspace, sans conversion automatique."_s);
    EXPECT_TRUE(page.invitationBox()->isVisible());
    EXPECT_EQ(page.firstNameField()->text(), u"Zoé"_s);
    EXPECT_EQ(page.lastNameField()->text(), u"Kouam "_s);
    EXPECT_EQ(f.enabled(), allEnabled);
    EXPECT_EQ(f.done, 0);

    // Clearing failures undoes refuse(accept()), so the next accept succeeds. Return in the
    // last-name field submits just like the Accept button.
    f.script->failures.clear();
    QTest::keyClick(page.lastNameField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return f.done == 1; }));
    // calls.last() is the second accept call, made after the refusal.
    EXPECT_EQ(f.script->calls.last().params.value(u"last_name"_s), u"Kouam"_s);
}

namespace {

// Builds a real DeliveryWorkspace for user "u1" under a plain label root, with its invitation
// reader replaced by the script. The read answers with the active invitation from the start.
struct FlowFixture {
    std::shared_ptr<ScriptedInvitationRpc> script = std::make_shared<ScriptedInvitationRpc>();
    QWidget* root = new QLabel(u"Espace de travail"_s);
    DeliveryWorkspace* workspace =
        new DeliveryWorkspace(nullptr, {}, u"u1"_s, {}, std::make_shared<ScriptedDeliveryRepository>(), root);
    Navigator navigator{root};

    FlowFixture() {
        workspace->setInvitationReader(ScriptedInvitationRpc::reader(script));
        script->answers.insert(read(), invitation);
        navigator.resize(800, 600);
        navigator.show();
    }
    // Returns null whenever the top dialog is missing or is not the entry dialog.
    InvitationEntryDialog* entry() const {
        return qobject_cast<InvitationEntryDialog*>(navigator.topDialog());
    }
    // Joining pages are pushed inside a DeliveryRouteMarker, so this unwraps the marker. It
    // returns null until the joining page is on top.
    JoinCourierPage* page() const {
        auto* marker = qobject_cast<DeliveryRouteMarker*>(navigator.topPage());
        return marker ? qobject_cast<JoinCourierPage*>(marker->content()) : nullptr;
    }
};

} // namespace

// Cancelling the entry dialog ends the flow with only the root page left and no RPC call made.
TEST(EnterDeliveryInvitation, CancellingOpensNothing) {
    FlowFixture f;
    auto flow = start(enterDeliveryInvitation(f.root, f.workspace));
    ASSERT_TRUE(f.entry());
    QTest::mouseClick(f.entry()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return flow->done; }));
    EXPECT_EQ(f.navigator.pages().size(), 1);
    EXPECT_EQ(f.script->calls.size(), 0);
}

TEST(EnterDeliveryInvitation, OpensTheJoiningPageAndEndsWhenItCloses) {
    FlowFixture f;
    auto flow = start(enterDeliveryInvitation(f.root, f.workspace));
    ASSERT_TRUE(f.entry());
    f.entry()->field()->setText(token);
    QTest::mouseClick(f.entry()->continueButton(), Qt::LeftButton);
    // The page is pushed under the joinTeam route. Its first call is the read, whose only
    // parameter is the token.
    ASSERT_TRUE(spinUntil([&] { return f.page() != nullptr; }));
    auto* marker = qobject_cast<DeliveryRouteMarker*>(f.navigator.topPage());
    EXPECT_EQ(marker->route(), DeliveryRoute::joinTeam);
    ASSERT_TRUE(spinUntil([&] { return !f.page()->join()->isBusy(); }));
    EXPECT_EQ(f.script->calls.first().params, (QJsonObject{{u"token"_s, token}}));

    // The flow is still running after 30 ms of idle time, and it ends only when Leave closes the
    // page. This returns to the root without an error.
    spinFor(30);
    EXPECT_FALSE(flow->done) << "waits for the page";
    QTest::mouseClick(f.page()->leaveButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return flow->done; }));
    EXPECT_EQ(f.navigator.pages().size(), 1);
    EXPECT_FALSE(flow->error);
}

TEST(EnterDeliveryInvitation, AUserChangeEndsItCleanly) {
    // Runs once with the entry dialog still open and once with an accept call held on the page. In
    // both cases popToRoot ends the flow with no error and only the root left.
    for (const bool onThePage : {false, true}) {
        FlowFixture f;
        auto flow = start(enterDeliveryInvitation(f.root, f.workspace));
        if (onThePage) {
            // Holding accept keeps the call in flight when the page is popped.
            f.script->held.insert(accept());
            f.entry()->field()->setText(token);
            QTest::mouseClick(f.entry()->continueButton(), Qt::LeftButton);
            ASSERT_TRUE(spinUntil([&] { return f.page() && !f.page()->join()->isBusy(); }));
            f.page()->firstNameField()->setText(u"Zoé"_s);
            f.page()->lastNameField()->setText(u"Kouam"_s);
            QTest::mouseClick(f.page()->acceptButton(), Qt::LeftButton);
            ASSERT_EQ(f.script->count(accept()), 1);
        }
        f.navigator.popToRoot();
        ASSERT_TRUE(spinUntil([&] { return flow->done; })) << onThePage;
        EXPECT_FALSE(flow->error);
        EXPECT_EQ(f.navigator.pages().size(), 1);
        // Releasing the held accept after the flow has ended lets its late answer arrive while the
        // fixture still exists.
        f.script->held.clear();
        spinFor(30);
    }
}
