// Joining a shop against the local backend with the demo seed: a new account with no shop pastes an
// owner's supervisor code for Ekwa Akwa and finds the shop's tabs at once (no periodic refresh runs in
// these tests), nadia.invite joins Ekwa Bastos as courier with the link mailed by the seed, a manager
// invitation for a courier's address is refused at acceptance, and a revoked invitation cannot be read.
// What a test adds to the demo workspace (memberships, invitations) is taken away after it.

#include "application/delivery_controller.h"
#include "application/delivery_invitation_join.h"
#include "application/delivery_workspace.h"
#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "backend_fixture.h"
#include "integration_clients.h"
#include "integration_shop.h"
#include "manual_timer.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/join/enter_delivery_invitation.h"
#include "presentation/join/invitation_entry_dialog.h"
#include "presentation/join/join_courier_page.h"
#include "presentation/shell/delivery_route_marker.h"
#include "presentation/shell/navigator.h"
#include "presentation/workspace/delivery_orders_page.h"
#include "presentation/workspace/delivery_page.h"
#include "presentation/workspace/delivery_workspace_body.h"
#include "presentation/workspace/delivery_workspace_tabs.h"
#include "task_runner.h"

#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

const QString nadia = u"nadia.invite@example.test"_s;

// Returns everything after the first "#invite=", or an empty string when the link has none; for
// "…#invite=abc" it returns "abc". The first test pastes only this token, the second pastes the
// whole link.
QString tokenOf(const QString& link) {
    return link.section(u"#invite="_s, 1);
}

// These tests run on the shared demo workspace; joined and invitations record what each test adds
// so that TearDown can take it away again.
class JoinScreensIntegrationTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Windows go first, so no page is still using a client or a row while the cleanup below
        // runs.
        windows.clear();
        spinFor(50);
        // Leave the demo workspace as the seed made it.
        for (const QString& user : joined) {
            // A subquery of the user's membership ids, pasted into the first two deletes with the
            // same $1.
            const QString members =
                u"(select membership_id from ardisto.team_members where user_id = $1::uuid)"_s;
            // Store links and staff access are deleted before the team_members rows, because the
            // subquery reads team_members and would find nothing once those rows are gone.
            backend.sql(u"delete from ardisto.team_member_stores where membership_id in "_s + members,
                        {user});
            backend.sql(u"delete from ardisto.staff_access where membership_id in "_s + members, {user});
            backend.sql(u"delete from ardisto.team_members where user_id = $1::uuid"_s, {user});
            // Invitations the user accepted become active again, so a seeded invitation such as
            // the mailed one can be accepted on the next run.
            backend.sql(
                u"update ardisto.invitations set status = 'active', accepted_by = null, accepted_at = null"
                " where accepted_by = $1::uuid"_s,
                {user});
        }
        // Invitations made by staffInvitation are deleted outright, revoked ones included.
        for (const QString& invitation : invitations)
            backend.sql(u"delete from ardisto.invitations where id = $1::uuid"_s, {invitation});
    }

    // The user's delivery page in a window once its first refresh has ended; no periodic refresh runs.
    DeliveryPage& openPage(BackendClient& client) {
        // Dereferences the current user, so the client must already be signed in or signed up.
        const QString userId = client.auth().currentUser()->id;
        auto* workspace = new DeliveryWorkspace(&client, {}, userId, {});
        // ManualTimer replaces the refresh timer, so reads happen only when the code under test
        // asks for them. A shop that shows up after joining was therefore read by the join itself.
        workspace->controller()->setRefreshTimer(std::make_unique<ManualTimer>());
        auto* page = new DeliveryPage(workspace);
        windows.push_back(std::make_unique<Navigator>(page));
        windows.back()->resize(1280, 720);
        windows.back()->show();
        // EXPECT, not ASSERT, since the function returns a reference.
        EXPECT_TRUE(settled(*page));
        return *page;
    }

    // Settled means a first refresh has finished, nothing is running and nothing is marked stale;
    // returns false after 30 s.
    static bool settled(DeliveryPage& page) {
        const DeliveryControllerState& state = page.controller()->state();
        return spinUntil([&] { return state.refreshedAt && !state.busy && !state.invalidated; }, 30000);
    }

    // Returns null unless the top page is the route marker of the join route. Otherwise it returns
    // the marker's content cast to the joining page, which is also null when the content is some
    // other widget.
    static JoinCourierPage* joiningPage(Navigator* navigator) {
        auto* marker = qobject_cast<DeliveryRouteMarker*>(navigator->topPage());
        if (!marker || marker->route() != DeliveryRoute::joinTeam)
            return nullptr;
        return qobject_cast<JoinCourierPage*>(marker->content());
    }

    // Pastes `text` into the entry dialog (opened by the caller) and waits for the joining page's read.
    static JoinCourierPage* paste(DeliveryPage& page, const QString& text) {
        Navigator* navigator = Navigator::rootOf(&page);
        EXPECT_TRUE(spinUntil([&] { return qobject_cast<InvitationEntryDialog*>(navigator->topDialog()); }));
        auto* dialog = qobject_cast<InvitationEntryDialog*>(navigator->topDialog());
        if (!dialog)
            return nullptr;
        dialog->field()->setText(text);
        QTest::mouseClick(dialog->continueButton(), Qt::LeftButton);
        EXPECT_TRUE(spinUntil(
            [&] { return joiningPage(navigator) && !joiningPage(navigator)->join()->isBusy(); }, 30000));
        return joiningPage(navigator);
    }

    // "Rejoindre avec une invitation" on a page without any shop, then the text pasted.
    static JoinCourierPage* joinWithButton(DeliveryPage& page, const QString& text) {
        // The button is used only on an orders page without a shop; its visibility is checked
        // before the click.
        DeliveryButton* button = page.body()->ordersPage()->joinButton();
        EXPECT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        return paste(page, text);
    }

    // Tab texts escape a literal ampersand as "&&"; turning it back lets the expected lists read
    // "Bilan & dépôts". The loop also stops on a null bar.
    static QStringList tabLabels(DeliveryPage& page) {
        QStringList labels;
        QTabBar* bar = page.body()->tabs()->tabBar();
        for (int i = 0; bar && i < bar->count(); ++i)
            labels.append(bar->tabText(i).replace(u"&&"_s, u"&"_s));
        return labels;
    }

    // An owner's staff invitation on a shop; its link. The invitation goes with the test.
    QString staffInvitation(const QByteArray& owner, const BackendFixture::Scope& scope, const QString& email,
                            const QString& role) {
        // Called with the owner's access token; the reply body is printed when the status is not
        // 200.
        const BackendFixture::Reply created = backend.rpc(u"trevando_staff_invite_create_v1"_s,
                                                          {{u"w"_s, scope.workspace},
                                                           {u"s"_s, scope.store},
                                                           {u"email"_s, email},
                                                           {u"role_key"_s, role},
                                                           {u"receive_cash"_s, false}},
                                                          owner);
        EXPECT_EQ(created.status, 200) << created.body.constData();
        // Recorded before the link is returned, so TearDown deletes the invitation even when the
        // test fails after this point.
        invitations.append(created.object().value(u"invite_id"_s).toString());
        return created.object().value(u"link"_s).toString();
    }

    BackendFixture& backend = BackendFixture::instance();
    IntegrationClients clients{backend};
    std::vector<std::unique_ptr<Navigator>> windows;
    QStringList joined;
    QStringList invitations;
};

} // namespace

// A fresh address is signed up with names and the mailed code, then invited as supervisor of a
// demo shop.
TEST_F(JoinScreensIntegrationTest, ANewAccountJoinsAsSupervisorWithACodeAndSeesTheShopAtOnce) {
    const QByteArray owner = backend.accessToken(u"clarisse.owner@example.test"_s);
    const BackendFixture::Scope shopA = backend.scopeOf(owner, u"Ekwa Akwa"_s);
    const QString email = uniqueEmail(u"zoe.invite"_s);
    const QString link = staffInvitation(owner, shopA, email, u"supervisor"_s);

    BackendClient& client = clients.signedUp(email, u"Zoé"_s, u"Kouam"_s);
    joined.append(client.auth().currentUser()->id);
    DeliveryPage& page = openPage(client);
    // There is no scope yet: the account belongs to no shop, which is what makes the join button
    // appear.
    EXPECT_FALSE(page.controller()->state().scope);

    JoinCourierPage* joining = joinWithButton(page, tokenOf(link));
    ASSERT_TRUE(joining);
    EXPECT_EQ(joining->workspaceLabel()->text(), u"Workspace : Maison Ekwa"_s);
    EXPECT_EQ(joining->storeLabel()->text(), u"Boutique : Ekwa Akwa"_s);
    // The names come from the sign-up metadata, not from the invitation.
    EXPECT_EQ(joining->firstNameField()->text(), u"Zoé"_s) << "names from the sign-up";
    EXPECT_EQ(joining->lastNameField()->text(), u"Kouam"_s);

    QTest::mouseClick(joining->acceptButton(), Qt::LeftButton);
    Navigator* navigator = Navigator::rootOf(&page);
    // Accepting closes the joining page, leaving only the root.
    ASSERT_TRUE(spinUntil([&] { return navigator->pages().size() == 1; }, 30000)) << "the page closes";
    const DeliveryControllerState& state = page.controller()->state();
    // With no periodic refresh, the scope arriving shows that the workspace reread its shops as
    // part of the join.
    ASSERT_TRUE(spinUntil([&] { return state.scope.has_value() && !state.busy; }, 30000))
        << "the workspace reads its shops again at once";
    EXPECT_EQ(textOf(*state.scope, u"store_name"), u"Ekwa Akwa"_s);
    // The tabs a supervisor gets, the map and team included.
    EXPECT_EQ(tabLabels(page),
              (QStringList{u"Supervision"_s, u"Commandes"_s, u"Bilan & dépôts"_s, u"Carte"_s, u"Équipe"_s}));
}

TEST_F(JoinScreensIntegrationTest, NadiaJoinsAsCourierWithTheMailedLink) {
    // The account is reused when an earlier run made it, and created otherwise. Either way it goes
    // in joined, so its membership is removed and its invitation reactivated afterwards, which
    // keeps the test repeatable on the same seed.
    QString user = backend.sqlValue(u"select id from auth.users where email = $1"_s, {nadia});
    if (user.isEmpty())
        user = IntegrationShop::createUser(backend, nadia, u"Nadia"_s, u"Invite"_s);
    joined.append(user);
    // The newest invitation mail that the seed's outbox holds for that address.
    const QString link = backend.sqlValue(
        u"select link from ardisto.outbox where to_email = $1 and kind = 'invitation' order by id desc limit 1"_s,
        {nadia});
    ASSERT_FALSE(link.isEmpty());

    DeliveryPage& page = openPage(clients.signedIn(nadia));
    // The full mailed link is pasted here, where the first test pasted only the token.
    JoinCourierPage* joining = joinWithButton(page, link);
    ASSERT_TRUE(joining);
    EXPECT_EQ(joining->storeLabel()->text(), u"Boutique : Ekwa Bastos"_s);
    EXPECT_TRUE(joining->errorLabel()->isHidden());
    QTest::mouseClick(joining->acceptButton(), Qt::LeftButton);

    const DeliveryControllerState& state = page.controller()->state();
    ASSERT_TRUE(spinUntil([&] { return state.scope.has_value() && !state.busy; }, 30000));
    EXPECT_EQ(textOf(*state.scope, u"store_name"), u"Ekwa Bastos"_s);
    // The shop is reached as a courier, so the tabs shrink to orders and map.
    EXPECT_EQ(state.scope->value(u"can_work_as_courier"_s), QJsonValue(true));
    EXPECT_EQ(tabLabels(page), (QStringList{u"Commandes"_s, u"Carte"_s}));

    // Opened again once joined: "Continuer" instead of the names.
    auto again = start(enterDeliveryInvitation(&page, page.workspace()));
    JoinCourierPage* repeat = paste(page, link);
    ASSERT_TRUE(repeat);
    // The user is already a member, so continue replaces the accept button and the names.
    EXPECT_TRUE(repeat->continueButton()->isVisible());
    EXPECT_FALSE(repeat->acceptButton()->isVisible());
    QTest::mouseClick(repeat->continueButton(), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return again->done; }));
}

// The owner invites an existing courier's address as manager.
TEST_F(JoinScreensIntegrationTest, AManagerInvitationForACourierIsRefusedAtAcceptance) {
    const QByteArray owner = backend.accessToken(u"clarisse.owner@example.test"_s);
    const QString link = staffInvitation(owner, backend.scopeOf(owner, u"Ekwa Akwa"_s),
                                         u"jean.courier@example.test"_s, u"manager"_s);

    // Jean has shops, so no join button: the link reaches the joining page from outside.
    DeliveryPage& page = openPage(clients.signedIn(u"jean.courier@example.test"_s));
    // Started rather than run, because the flow stays open while the test works the page;
    // flow->done is read at the end.
    auto flow = start(enterDeliveryInvitation(&page, page.workspace()));
    JoinCourierPage* joining = paste(page, link);
    ASSERT_TRUE(joining);
    ASSERT_TRUE(joining->invitationBox()->isVisible());
    joining->firstNameField()->setText(u"Jean"_s);
    joining->lastNameField()->setText(u"Mbarga"_s);
    QTest::mouseClick(joining->acceptButton(), Qt::LeftButton);
    // Waits for the accept's write to come back before reading the error.
    ASSERT_TRUE(spinUntil([&] { return !joining->join()->isBusy(); }, 30000));
    EXPECT_EQ(joining->errorLabel()->text(), DeliveryInvitationJoin::refusedMessage());
    EXPECT_TRUE(joining->invitationBox()->isVisible()) << "the invitation stays";
    EXPECT_EQ(joining->firstNameField()->text(), u"Jean"_s);
    // The refusal leaves the flow open and the typed names in place.
    EXPECT_FALSE(flow->done);
    // invitations.last() is the manager invitation made above; the refused acceptance left it
    // active.
    EXPECT_EQ(backend.sqlValue(u"select status from ardisto.invitations where id = $1::uuid"_s,
                               {invitations.last()}),
              u"active"_s);
}

TEST_F(JoinScreensIntegrationTest, ARevokedInvitationCannotBeRead) {
    // A shop of its own, so revoking touches nothing of the demo seed.
    IntegrationShop shop = IntegrationShop::create(backend, u"Intégration invitation"_s);
    const QByteArray owner = backend.accessToken(shop.ownerEmail);
    const QString email = uniqueEmail(u"revoque"_s);
    const QString link = staffInvitation(owner, {shop.workspace, shop.store}, email, u"supervisor"_s);
    const BackendFixture::Reply revoked =
        backend.rpc(u"trevando_staff_invite_revoke_v1"_s,
                    {{u"w"_s, shop.workspace}, {u"s"_s, shop.store}, {u"i"_s, invitations.last()}}, owner);
    ASSERT_EQ(revoked.status, 200) << revoked.body.constData();
    // The account is created only after the revoke, with the invited address, so it can sign in
    // and paste the link.
    IntegrationShop::createUser(backend, email, u"Rémi"_s, u"Voqué"_s);

    DeliveryPage& page = openPage(clients.signedIn(email));
    JoinCourierPage* joining = joinWithButton(page, link);
    ASSERT_TRUE(joining);
    // An unreadable invitation shows no invitation box, only the error.
    EXPECT_FALSE(joining->invitationBox()->isVisible());
    EXPECT_EQ(joining->errorLabel()->text(), DeliveryInvitationJoin::unreadableMessage());
    QTest::mouseClick(joining->leaveButton(), Qt::LeftButton);
    // Leaving pops the joining page; the page then settles with still no scope.
    EXPECT_TRUE(spinUntil([&] { return Navigator::rootOf(&page)->pages().size() == 1; }));
    EXPECT_TRUE(settled(page));
    EXPECT_FALSE(page.controller()->state().scope);
}
