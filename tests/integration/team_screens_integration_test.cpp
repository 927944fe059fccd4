// The team tab against the local backend: an owner's delivery settings (new terms made, chosen and saved; a
// save from a second client in between refused after the reload), the owner enrolling his own profile as a
// courier, whose courier actions then show on the orders, and an invitation made and e-mailed from the tab
// that a new account joins through the mailed link.

#include "application/delivery_controller.h"
#include "application/delivery_invitation_join.h"
#include "application/delivery_workspace.h"
#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "backend_fixture.h"
#include "data/delivery_rpc.h"
#include "integration_clients.h"
#include "integration_shop.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_confirm_dialog.h"
#include "presentation/controls/delivery_expandable_card.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/join/invitation_entry_dialog.h"
#include "presentation/join/join_courier_page.h"
#include "presentation/orders/delivery_card.h"
#include "presentation/people/courier_invite_email_button.h"
#include "presentation/people/delivery_copy_link.h"
#include "presentation/people/delivery_invitation_dialog.h"
#include "presentation/people/delivery_invitation_result.h"
#include "presentation/people/staff_access_panel.h"
#include "presentation/people/staff_invites_section.h"
#include "presentation/shell/delivery_route_marker.h"
#include "presentation/shell/navigator.h"
#include "presentation/team/delivery_team_panel.h"
#include "presentation/team/delivery_terms_dialog.h"
#include "presentation/team/owner_courier_card.h"
#include "presentation/team/owner_delivery_settings.h"
#include "presentation/workspace/delivery_orders_page.h"
#include "presentation/workspace/delivery_page.h"
#include "presentation/workspace/delivery_workspace_body.h"
#include "presentation/workspace/delivery_workspace_tabs.h"
#include "task_runner.h"

#include <QCheckBox>
#include <QLabel>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Each test gets a new shop from the shared backend fixture. It opens its windows through openTeam
// or openPage, and those windows live in windows until TearDown.
class TeamScreensIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override { shop = IntegrationShop::create(backend, u"Intégration équipe"_s); }
    // The windows are destroyed here rather than with the fixture's members, so the short spin
    // after them runs while clients, which the pages were built on, still exist.
    void TearDown() override {
        windows.clear();
        spinFor(50);
    }

    // The owner's delivery page in a window, on the team tab, once its first refresh has ended.
    DeliveryPage& openTeam() {
        // The owner signs in on a client of his own, and the page is opened for his user id.
        BackendClient& client = clients.signedIn(shop.ownerEmail);
        DeliveryPage& page = openPage(client, shop.ownerId);
        // The team tab is reached through DeliveryRoute::couriers. The 30 ms spin gives the switch
        // time to take effect before callers read the panel.
        page.body()->tabs()->open(DeliveryRoute::couriers);
        spinFor(30);
        return page;
    }

    // The workspace is built from the client and the user id, with empty values for its other
    // arguments. The Navigator that shows the page is kept in windows. The function returns a
    // reference, so it uses EXPECT rather than ASSERT: a page that never settles fails the test
    // and is still returned.
    DeliveryPage& openPage(BackendClient& client, const QString& userId) {
        auto* page = new DeliveryPage(new DeliveryWorkspace(&client, {}, userId, {}));
        windows.push_back(std::make_unique<Navigator>(page));
        windows.back()->resize(1280, 900);
        windows.back()->show();
        EXPECT_TRUE(settled(*page));
        return *page;
    }

    // "Rejoindre avec une invitation", the text pasted, and the joining page once it has read.
    static JoinCourierPage* join(DeliveryPage& page, const QString& text) {
        // The dialog and the joining page are looked up on the Navigator at the root of the given
        // page, not on window(), so this works for whichever window holds that page.
        Navigator* navigator = Navigator::rootOf(&page);
        QTest::mouseClick(page.body()->ordersPage()->joinButton(), Qt::LeftButton);
        EXPECT_TRUE(spinUntil([&] { return qobject_cast<InvitationEntryDialog*>(navigator->topDialog()); }));
        auto* entry = qobject_cast<InvitationEntryDialog*>(navigator->topDialog());
        // A dialog that never came has already failed the EXPECT above. Returning null lets the
        // caller's ASSERT_NE stop the test.
        if (!entry)
            return nullptr;
        entry->field()->setText(text);
        QTest::mouseClick(entry->continueButton(), Qt::LeftButton);
        // The joining page sits on top wrapped in a DeliveryRouteMarker, so it is unwrapped
        // through content() on each call.
        const auto joining = [navigator]() -> JoinCourierPage* {
            auto* marker = qobject_cast<DeliveryRouteMarker*>(navigator->topPage());
            return marker ? qobject_cast<JoinCourierPage*>(marker->content()) : nullptr;
        };
        // Waits up to 30 s until the joining page exists and its join is no longer busy. Callers
        // then read either the store the invitation leads to or the error it ended with.
        EXPECT_TRUE(spinUntil([&] { return joining() && !joining()->join()->isBusy(); }, 30000));
        return joining();
    }

    // A page counts as settled once it has refreshed at least once, no request is running and its
    // data is not marked invalid. state is a reference, so each poll reads the current values.
    static bool settled(DeliveryPage& page) {
        const DeliveryControllerState& state = page.controller()->state();
        return spinUntil([&] { return state.refreshedAt && !state.busy && !state.invalidated; }, 30000);
    }

    // This is the most recently opened window. dialog() and the tests' dialogs are looked up only
    // there.
    Navigator& window() const { return *windows.back(); }

    // Waits up to 10 s for a dialog of the given type on top of the last window and returns null
    // on timeout. Callers turn that null into an ASSERT failure.
    template <typename Dialog> Dialog* dialog() const {
        if (!spinUntil([&] { return qobject_cast<Dialog*>(window().topDialog()) != nullptr; }, 10000))
            return nullptr;
        return qobject_cast<Dialog*>(window().topDialog());
    }

    // The settings section is ready once it is not busy and holds a loaded setup. Until then
    // revision and chosenRate cannot be read.
    static bool idle(OwnerDeliverySettingsSection* section) {
        return spinUntil([&] { return !section->isBusy() && section->setup().has_value(); }, 30000);
    }

    // The backend is shared by every test. Each test keeps to the shop made in SetUp.
    BackendFixture& backend = BackendFixture::instance();
    IntegrationShop shop;
    // Declared after backend because it is built from it, and members are initialized in
    // declaration order.
    IntegrationClients clients{backend};
    std::vector<std::unique_ptr<Navigator>> windows;
};

} // namespace

TEST_F(TeamScreensIntegrationTest, NewTermsAreSavedAndAStaleSaveIsRefusedAfterTheReload) {
    DeliveryPage& page = openTeam();
    DeliveryTeamPanel* team = page.body()->teamPanel();
    ASSERT_NE(team, nullptr);
    ASSERT_TRUE(team->ownerSections()->isVisible());
    team->settingsCard()->setExpanded(true);
    OwnerDeliverySettingsSection* section = team->settingsSection();
    ASSERT_NE(section, nullptr);
    // If the section never loads, its placeholder text is printed to say why.
    ASSERT_TRUE(idle(section)) << section->placeholderText().toStdString();
    EXPECT_EQ(section->setup()->revision, -1) << "a new shop has no settings";
    section->manualTermsCard()->setExpanded(true);
    OwnerDeliverySettings* terms = section->manualTerms();
    // No terms have been chosen yet, so there is nothing to save.
    EXPECT_FALSE(terms->saveButton()->isEnabled());

    // A country the backend refuses, then a lower-case one sent in upper case.
    terms->createTermsButton()->click();
    auto* create = dialog<DeliveryTermsDialog>();
    ASSERT_NE(create, nullptr);
    create->zoneField()->setText(u"Zone Essai"_s);
    // A one-letter country is refused. The dialog stays open and shows the generic error about
    // fields and rights.
    create->countryField()->setText(u"c"_s);
    create->cityField()->setText(u"Douala"_s);
    create->createButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !create->error().isEmpty(); }, 30000));
    EXPECT_EQ(create->error(), u"Vérifiez les champs et vos droits."_s);
    create->countryField()->setText(u"cm"_s);
    create->createButton()->click();
    // Creating the terms also makes the new rate the section's choice, and that choice is what
    // this waits for.
    ASSERT_TRUE(spinUntil([&] { return section->chosenRate().has_value() && !section->isBusy(); }, 30000));
    const QString rateId = *section->chosenRate();
    // The stored rate joins country code and label. The "cm" typed above comes back as "CM",
    // followed by "Zone Essai".
    EXPECT_EQ(backend.sqlValue(
                  u"select country_code || ' ' || label from ardisto.delivery_rates where id = $1::uuid"_s,
                  {rateId}),
              u"CM Zone Essai"_s);
    EXPECT_EQ(backend.sqlValue(u"select count(*) from ardisto.delivery_settings where store_id = $1::uuid"_s,
                               {shop.store}),
              u"0"_s)
        << "chosen, not saved";

    // Now that a rate is chosen, saving becomes possible.
    ASSERT_TRUE(terms->saveButton()->isEnabled());
    terms->saveButton()->click();
    // The first save of this shop takes the revision from -1 to 1, and the chosen rate is the same
    // after the section reloads.
    ASSERT_TRUE(spinUntil(
        [&] { return section->setup() && section->setup()->revision == 1 && !section->isBusy(); }, 30000));
    EXPECT_TRUE(section->error().isEmpty());
    EXPECT_EQ(section->chosenRate(), rateId);

    // A second client of the owner saves meanwhile: this screen still holds revision 1.
    BackendClient& other = clients.signedIn(shop.ownerEmail);
    // The call goes straight to the RPC, bypassing the screen. r carries revision 1, which matches
    // what is stored, so the save succeeds and the stored revision becomes 2.
    const DeliveryRpc rpc = backendDeliveryRpc(other);
    const QJsonObject params{{u"w"_s, shop.workspace},
                             {u"s"_s, shop.store},
                             {u"rate"_s, rateId},
                             {u"enabled"_s, true},
                             {u"r"_s, 1}};
    const Outcome<QJsonValue> saved = run(rpc(u"trevando_setup_save_v1"_s, params, std::nullopt));
    ASSERT_TRUE(saved.done && !saved.error);

    // A change is made on the screen and saved while the screen still holds revision 1.
    terms->admissionBox()->click();
    terms->saveButton()->click();
    // The refusal leaves its error in place and the section reloaded: setup now shows revision 2
    // and the manual terms saved by the other client.
    ASSERT_TRUE(spinUntil([&] { return !section->error().isEmpty() && !section->isBusy(); }, 30000));
    EXPECT_EQ(section->error(), u"Configuration refusée ou modifiée."_s);
    EXPECT_EQ(section->setup()->revision, 2) << "the reloaded values";
    EXPECT_TRUE(section->setup()->manualTerms);
}

TEST_F(TeamScreensIntegrationTest, AnOwnerEnrolledAsCourierSeesTheCourierActions) {
    // The order gives the orders tab a card on which the courier actions can show.
    const QString order = shop.addOrder(backend, u"EQ-1"_s);
    DeliveryPage& page = openTeam();
    DeliveryTeamPanel* team = page.body()->teamPanel();
    ASSERT_NE(team, nullptr);
    OwnerCourierCard* card = team->ownerCourierCard();
    // The owner of a new shop is not a courier yet.
    ASSERT_FALSE(card->isActive());

    card->activateButton()->click();
    auto* confirm = dialog<DeliveryConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    confirm->confirmButton()->click();
    // On failure the card's subtitle is printed to say why.
    ASSERT_TRUE(spinUntil([&] { return card->isActive() && !card->isBusy(); }, 30000))
        << card->subtitle().toStdString();

    const DeliveryControllerState& state = page.controller()->state();
    // Waits until the controller's scope grants can_work_as_courier, not only until the card turns
    // active, since the orders tab reads its actions from that scope.
    ASSERT_TRUE(spinUntil(
        [&] { return !state.busy && state.scope && isTrue(*state.scope, u"can_work_as_courier"); }, 30000));
    page.body()->tabs()->open(DeliveryRoute::orders);
    // compactChosen(false) switches the page to full cards, so each order widget can be cast to
    // DeliveryCard.
    emit page.body()->ordersPage()->compactChosen(false);
    EXPECT_TRUE(spinUntil(
        [&] {
            // The widget is looked up again on each poll rather than held, so one made after the
            // scope change is still found.
            auto* widget = qobject_cast<DeliveryCard*>(page.body()->ordersPage()->orderWidget(order));
            auto* claim = widget ? widget->findChild<DeliveryButton*>(u"take-delivery"_s) : nullptr;
            return claim && claim->isVisible();
        },
        30000))
        << "the claim button of a courier";
}

TEST_F(TeamScreensIntegrationTest, AnInvitationMailedFromTheTeamTabIsJoinedThroughTheMailedLink) {
    DeliveryPage& owner = openTeam();
    DeliveryTeamPanel* team = owner.body()->teamPanel();
    ASSERT_NE(team, nullptr);
    team->staffCard()->setExpanded(true);
    StaffAccessPanel* staff = team->staffPanel();
    ASSERT_NE(staff, nullptr);
    StaffInvitesSection* invitations = staff->invitesSection();
    // Each poll spins 50 ms first, so a load that has not started yet is not taken for one that
    // has ended.
    ASSERT_TRUE(spinUntil(
        [&] {
            spinFor(50);
            return !staff->isBusy() && !invitations->isBusy();
        },
        30000));

    // A unique address keeps the outbox query below on this test's own mail.
    const QString email = uniqueEmail(u"invitee"_s);
    invitations->inviteButton()->click();
    auto* invite = dialog<DeliveryInvitationDialog>();
    ASSERT_NE(invite, nullptr);
    invite->emailField()->setText(email);
    invite->createButton()->click();
    // The form stops being busy whether or not creation worked. The result view appears only for
    // the success case that the rest of the test needs.
    ASSERT_TRUE(spinUntil([&] { return !invite->form().busy; }, 30000));
    ASSERT_TRUE(invite->resultView());
    // The link shown on screen is kept, to prove below that mailing the invitation made it stale.
    const QString shown = invite->resultView()->copyLink()->link();
    CourierInviteEmailButton* send = invite->resultView()->emailButton();
    send->button()->click();
    ASSERT_TRUE(spinUntil([&] { return !send->isSending(); }, 30000));
    EXPECT_EQ(send->outcome(), u"Invitation confiée au service e-mail."_s);
    // The mailed link is read from the outbox: the newest row with a link for this address.
    const QString mailed = backend.sqlValue(
        u"select link from ardisto.outbox where to_email = $1 and link is not null order by id desc limit 1"_s,
        {email});
    ASSERT_TRUE(mailed.contains(u"/join#invite="_s));
    invite->closeButton()->click();
    // Once the dialog is closed, the list holds exactly the one invitation just made.
    ASSERT_TRUE(
        spinUntil([&] { return invitations->invitations().size() == 1 && !invitations->isBusy(); }, 30000));

    // The invitee: a new account without any shop.
    BackendClient& client = clients.signedUp(email, u"Zoé"_s, u"Essai"_s);
    // The page is opened for the id of the account the client has just signed up.
    DeliveryPage& invitee = openPage(client, client.auth().currentUser()->id);
    // Without a shop, the invitee has no scope.
    ASSERT_FALSE(invitee.controller()->state().scope);

    // The link shown before the e-mail no longer leads anywhere: the mail replaced it.
    JoinCourierPage* stale = join(invitee, shown);
    ASSERT_NE(stale, nullptr);
    EXPECT_EQ(stale->errorLabel()->text(),
              u"Invitation inaccessible. Connectez-vous avec l’adresse invitée et vérifiez sa validité."_s);
    Navigator* navigator = Navigator::rootOf(&invitee);
    // Leaving the failed join brings the navigator back to the delivery page alone.
    QTest::mouseClick(stale->leaveButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return navigator->pages().size() == 1; }, 30000));

    JoinCourierPage* joining = join(invitee, mailed);
    ASSERT_NE(joining, nullptr);
    // The invitation names the owner's shop by the name stored for it.
    EXPECT_EQ(joining->storeLabel()->text(),
              u"Boutique : "_s +
                  backend.sqlValue(u"select name from ardisto.stores where id = $1::uuid"_s, {shop.store}));
    QTest::mouseClick(joining->acceptButton(), Qt::LeftButton);
    // Accepting closes the joining page.
    ASSERT_TRUE(spinUntil([&] { return navigator->pages().size() == 1; }, 30000));
    const DeliveryControllerState& state = invitee.controller()->state();
    // Joining gives the invitee a scope in the owner's store, with supervising or financial
    // rights.
    ASSERT_TRUE(spinUntil([&] { return state.scope.has_value() && !state.busy; }, 30000));
    EXPECT_EQ(textOf(*state.scope, u"store_id"), shop.store);
    EXPECT_TRUE(isTrue(*state.scope, u"can_supervise") || isTrue(*state.scope, u"can_view_financial"));

    // The owner's list follows: the invitation was accepted.
    team->staffPanel()->invitesSection()->load();
    ASSERT_TRUE(spinUntil([&] { return !invitations->isBusy(); }, 30000));
    // The line property of the first card shows role and status.
    EXPECT_EQ(invitations->cards().value(0)->property("line").toString(), u"Superviseur · Acceptée"_s);
}
