// The staff access panel, its access dialog and the staff invitations below it, on a scripted backend:
// lazy first read, reloads only on another key, late answers dropped, the dialog's rules on real
// widgets, failures shown after the reload.

#include "application/delivery_workspace.h"
#include "data/memory_preference_store.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_confirm_dialog.h"
#include "presentation/controls/glass_dropdown_field.h"
#include "presentation/people/delivery_invitation_dialog.h"
#include "presentation/people/staff_access_dialog.h"
#include "presentation/people/staff_access_panel.h"
#include "presentation/people/staff_invites_section.h"
#include "presentation/people/staff_role_fields.h"
#include "presentation/shell/navigator.h"
#include "scripted_delivery_repository.h"
#include "scripted_people.h"
#include "task_runner.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace people_test;
using namespace Qt::StringLiterals;

namespace {

// Scope record for the panel. Only can_assign varies; store "a" is Ekwa Akwa and any other id is
// Ekwa Bastos.
Record shop(const QString& store, bool canAssign = true) {
    return Record{{u"workspace_id"_s, u"w1"_s},
                  {u"store_id"_s, store},
                  {u"store_name"_s, store == u"a" ? u"Ekwa Akwa"_s : u"Ekwa Bastos"_s},
                  {u"workspace_name"_s, u"Maison Ekwa"_s},
                  {u"can_assign"_s, canAssign}};
}

// A member row as the panel reads it. role_key is this store's role and may be null; team_role_key
// is the member's team. Every row carries revision 4, which the grant test checks is sent back
// with the save.
Record member(const QString& id, const QString& label, bool active, bool eligible, const QJsonValue& role,
              const QJsonValue& teamRole, bool cash = false) {
    return Record{{u"membership_id"_s, id},      {u"label"_s, label},   {u"active"_s, active},
                  {u"eligible"_s, eligible},     {u"role_key"_s, role}, {u"team_role_key"_s, teamRole},
                  {u"can_receive_cash"_s, cash}, {u"revision"_s, 4}};
}

// The panel is the navigator's root but is not shown here. The panel reads only once it is shown,
// so showLoaded does the showing.
struct Fixture {
    std::shared_ptr<ScriptedStaff> staff = std::make_shared<ScriptedStaff>();
    std::unique_ptr<DeliveryWorkspace> workspace;
    std::unique_ptr<Navigator> navigator;
    StaffAccessPanel* panel = nullptr;

    Fixture() {
        // Card order follows this list. Index 0 is Marc: inactive, eligible, no role here, manager
        // team. Index 1 is Inès: active supervisor. Index 2 is Rose: an active manager with cash
        // who is no longer eligible.
        staff->memberRows = {
            member(u"m-marc"_s, u"Marc Fotso"_s, false, true, QJsonValue::Null, u"manager"_s),
            member(u"m-ines"_s, u"Inès Mansour"_s, true, true, u"supervisor"_s, u"supervisor"_s),
            member(u"m-rose"_s, u"Rose Ndi"_s, true, false, u"manager"_s, u"manager"_s, true)};
        // i1 is a waiting supervisor invitation with an address. i2 is revoked and has a null
        // address, so it shows as "Invitation" and has no revoke button.
        staff->invitationRows = {Record{{u"id"_s, u"i1"_s},
                                        {u"email"_s, u"karim.invite@example.test"_s},
                                        {u"role_key"_s, u"supervisor"_s},
                                        {u"status"_s, u"active"_s}},
                                 Record{{u"id"_s, u"i2"_s},
                                        {u"email"_s, QJsonValue::Null},
                                        {u"role_key"_s, u"manager"_s},
                                        {u"status"_s, u"revoked"_s}}};
        workspace = std::make_unique<DeliveryWorkspace>(nullptr, std::make_shared<MemoryPreferenceStore>(),
                                                        u"u1"_s, DeliveryWorkspace::Link{},
                                                        std::make_shared<ScriptedDeliveryRepository>());
        workspace->setStaffRepository(staff);
        // The panel is built after the staff repository is set on the workspace, then handed to
        // the navigator as its root.
        panel = new StaffAccessPanel(workspace.get());
        navigator = std::make_unique<Navigator>(panel);
        navigator->resize(900, 800);
    }
    ~Fixture() {
        navigator.reset();
        workspace.reset();
        spinFor(20);
    }
    // Sets the scope, shows the panel, then waits until both the panel and its invites section are
    // idle. EXPECT is used here because ASSERT cannot return from a helper that returns nothing.
    void showLoaded(const Record& scope) {
        panel->setScope(scope);
        navigator->show();
        EXPECT_TRUE(spinUntil([&] { return !panel->isBusy() && !panel->invitesSection()->isBusy(); }));
    }
    // A member card is itself a button. qobject_cast gives null if the card at that index is not
    // one.
    QAbstractButton* configureButton(int index) {
        return qobject_cast<QAbstractButton*>(panel->memberCards().at(index));
    }
    // Waits up to 3000 ms for a dialog of type D to be on top. It returns null if none appears,
    // and each caller asserts on that.
    template <typename D> D* dialog() {
        spinUntil([&] { return qobject_cast<D*>(navigator->topDialog()) != nullptr; }, 3000);
        return qobject_cast<D*>(navigator->topDialog());
    }
};

} // namespace

// Without can_assign, the panel shows only the owner text, hides the invitations and reads
// nothing.
TEST(StaffAccessPanel, OwnerOnlyTextWithoutTheRightToAssign) {
    Fixture f;
    f.showLoaded(shop(u"a"_s, false));
    EXPECT_TRUE(f.panel->ownerOnlyLabel()->isVisible());
    EXPECT_EQ(f.panel->ownerOnlyLabel()->text(),
              u"Seul le propriétaire de cette boutique peut gérer les accès de supervision."_s);
    EXPECT_FALSE(f.panel->invitesSection()->isVisible());
    EXPECT_TRUE(f.staff->calls.isEmpty()) << "nothing is read without can_assign";

    // Gaining the right reads the members and the invitations.
    f.panel->setScope(shop(u"a"_s));
    ASSERT_TRUE(spinUntil(
        [&] { return f.panel->memberCards().size() == 3 && !f.panel->invitesSection()->isBusy(); }));
    EXPECT_FALSE(f.panel->ownerOnlyLabel()->isVisible());
    // The two reads are sorted because they may be recorded in either order.
    QStringList calls = f.staff->calls;
    calls.sort();
    EXPECT_EQ(calls, (QStringList{u"invitations:a"_s, u"members:a"_s}));
}

// Reading is lazy: a scope set before showing causes no call, and later scopes for the same store
// cause none either.
TEST(StaffAccessPanel, ReadsWhenFirstShownAndAgainOnlyForAnotherKey) {
    Fixture f;
    f.panel->setScope(shop(u"a"_s));
    spinFor(30);
    EXPECT_TRUE(f.staff->calls.isEmpty()) << "no read before the panel is shown";
    f.showLoaded(shop(u"a"_s));
    EXPECT_EQ(f.staff->calls.count(u"members:a"_s), 1);
    const QList<QWidget*> cards = f.panel->memberCards();
    ASSERT_EQ(cards.size(), 3);
    // Marc has no role here, so his card reads "Boutique non attribuée" and offers to assign the
    // store. Inès's card offers to configure her access.
    EXPECT_EQ(cards[0]->property("roleLine").toString(), u"Manager · Boutique non attribuée"_s);
    EXPECT_EQ(f.configureButton(0)->text(), u"Attribuer cette boutique"_s);
    EXPECT_EQ(f.configureButton(1)->text(), u"Configurer cet accès"_s);
    EXPECT_TRUE(f.configureButton(2)->isEnabled()) << "an active member stays configurable";

    // Every controller notification hands the same scope again: nothing is read.
    Record renamed = shop(u"a"_s);
    // Only the name changes; the store id is still "a", so no new read happens.
    renamed.insert(u"store_name"_s, u"Akwa centre"_s);
    f.panel->setScope(renamed);
    spinFor(30);
    EXPECT_EQ(f.staff->calls.count(u"members:a"_s), 1);
    EXPECT_EQ(f.panel->memberCards().first(), cards.first()) << "cards are updated in place";

    // Another store while a read of the first is held: its late answer is dropped.
    f.staff->hold = true;
    f.panel->load();
    EXPECT_TRUE(f.panel->isBusy());
    f.staff->memberRows.removeLast();
    f.panel->setScope(shop(u"b"_s));
    f.staff->hold = false;
    ASSERT_TRUE(spinUntil([&] { return !f.panel->isBusy(); }));
    spinFor(30);
    EXPECT_EQ(f.panel->members().size(), 2);
    EXPECT_EQ(f.staff->calls.count(u"members:b"_s), 1);
    // The invites section follows the panel to the same new scope.
    EXPECT_EQ(f.panel->invitesSection()->scope(), shop(u"b"_s));
}

TEST(StaffAccessPanel, ReadFailureAndEmptyList) {
    Fixture f;
    // With a failing member read, the failure message shows and the empty label stays hidden,
    // since no list was read.
    f.staff->membersError = failure();
    f.showLoaded(shop(u"a"_s));
    EXPECT_EQ(f.panel->messageLabel()->text(), u"Supervision inaccessible. Les accès restent à vérifier."_s);
    EXPECT_FALSE(f.panel->emptyLabel()->isVisible());
    f.staff->membersError = nullptr;
    f.staff->memberRows.clear();
    // After the error is cleared and the rows are emptied, a refresh hides the message and shows
    // the empty label.
    f.panel->refreshButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !f.panel->isBusy(); }));
    EXPECT_FALSE(f.panel->messageLabel()->isVisible());
    EXPECT_TRUE(f.panel->emptyLabel()->isVisible());
}

TEST(StaffAccessPanel, GrantsAManagerWithDeposits) {
    Fixture f;
    f.showLoaded(shop(u"a"_s));
    // Only the card's action area takes the click.
    QAbstractButton* card = f.configureButton(0);
    // A click 30 px from the left edge lands outside the card's action area, so no dialog opens.
    // The second click, 40 px from the right edge, does open it.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(30, card->height() / 2));
    spinFor(50);
    EXPECT_FALSE(f.navigator->topDialog());
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 40, card->height() / 2));
    auto* dialog = f.dialog<StaffAccessDialog>();
    ASSERT_TRUE(dialog);
    // Marc's form starts with access off, manager (taken from his team, since his role here is
    // null) and cash off.
    EXPECT_EQ(dialog->form(), (DeliveryStaffAccessForm{false, DeliveryStaffRole::manager, false}));
    // Turning access on and then receiving cash on is what enables the confirm button.
    dialog->accessSwitch()->click();
    dialog->roleFields()->receiveCashSwitch()->click();
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
    dialog->confirmButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !f.staff->saves.isEmpty() && !f.panel->isBusy(); }));
    EXPECT_EQ(f.staff->saves[0].change, (DeliveryStaffAccessChange{DeliveryStaffRole::manager, true, true}));
    EXPECT_EQ(f.staff->saves[0].member.value(u"revision"), QJsonValue(4)) << "the row the user acted on";
    EXPECT_EQ(f.staff->calls.count(u"members:a"_s), 2) << "read again after the change";
}

TEST(StaffAccessPanel, RefusedSaveShowsItsMessageAfterTheReload) {
    Fixture f;
    f.showLoaded(shop(u"a"_s));
    // The error is set before the dialog opens, so the confirmed save is attempted and refused.
    f.staff->saveError = failure();
    f.configureButton(1)->click();
    auto* dialog = f.dialog<StaffAccessDialog>();
    ASSERT_TRUE(dialog);
    // Confirms Inès's access unchanged.
    dialog->confirm();
    // The wait lasts until the second member read finishes. The message is checked afterwards, so
    // it must still show on top of the reloaded list rather than be cleared by the reload.
    ASSERT_TRUE(spinUntil([&] { return f.staff->calls.count(u"members:a"_s) == 2 && !f.panel->isBusy(); }));
    spinFor(20);
    EXPECT_EQ(f.panel->message(),
              u"Modification refusée ou effectuée ailleurs. Actualisez avant de réessayer."_s);
    EXPECT_TRUE(f.panel->messageLabel()->isVisible());
    EXPECT_EQ(f.panel->memberCards().size(), 3) << "the reloaded list stays";

    // A dismissed dialog saves nothing.
    f.configureButton(1)->click();
    dialog = f.dialog<StaffAccessDialog>();
    ASSERT_TRUE(dialog);
    // Cancelling leaves the saves at the single refused attempt.
    dialog->cancelButton()->click();
    spinFor(50);
    EXPECT_EQ(f.staff->saves.size(), 1);
}

// Inès's team is supervisor, so the Manager entry is disabled. Forcing the role to manager anyway
// disables the confirm button.
TEST(StaffAccessDialog, SupervisorTeamCannotBeMadeManager) {
    StaffAccessDialog dialog(member(u"m"_s, u"Inès"_s, false, true, QJsonValue::Null, u"supervisor"_s),
                             u"Akwa"_s);
    const QList<GlassDropdownEntry> entries = dialog.roleFields()->roleField()->entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_FALSE(entries[0].enabled) << "Manager";
    EXPECT_TRUE(entries[1].enabled) << "Superviseur";
    dialog.setAccess(true);
    dialog.chooseRole(DeliveryStaffRole::manager);
    EXPECT_FALSE(dialog.confirmButton()->isEnabled());
    dialog.chooseRole(DeliveryStaffRole::supervisor);
    EXPECT_TRUE(dialog.confirmButton()->isEnabled());
    // Under supervisor, the cash line explains the read-only rule and the cash switch is disabled.
    EXPECT_EQ(dialog.roleFields()->receiveCashLine(),
              u"La supervision reste en lecture seule, même pour les montants."_s);
    EXPECT_FALSE(dialog.roleFields()->receiveCashSwitch()->isEnabled());
}

TEST(StaffAccessDialog, WithdrawsANoLongerEligibleMember) {
    StaffAccessDialog dialog(member(u"m"_s, u"Rose"_s, true, false, u"manager"_s, u"manager"_s, true),
                             u"Akwa"_s);
    // isVisibleTo is used because the dialog itself is never shown.
    EXPECT_TRUE(dialog.ineligibleLabel()->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.roleFields()->roleField()->isEnabled());
    EXPECT_FALSE(dialog.confirmButton()->isEnabled()) << "an ineligible access cannot be confirmed as it is";
    ASSERT_TRUE(dialog.accessSwitch()->isEnabled());
    // Turning access off is the one change allowed for an ineligible member. After it, the switch
    // locks.
    dialog.accessSwitch()->click();
    EXPECT_FALSE(dialog.accessSwitch()->isEnabled()) << "and cannot be turned back on";
    ASSERT_TRUE(dialog.confirmButton()->isEnabled());
    std::optional<DeliveryStaffAccessChange> answer;
    // finished hands the result over as std::any. any_cast throws if the type differs, which fails
    // the test.
    QObject::connect(&dialog, &DeliveryDialog::finished,
                     [&] { answer = std::any_cast<DeliveryStaffAccessChange>(*dialog.result()); });
    dialog.confirm();
    ASSERT_TRUE(answer);
    // Rose keeps the manager role, and both her access and her cash are withdrawn.
    EXPECT_EQ(*answer, (DeliveryStaffAccessChange{DeliveryStaffRole::manager, false, false}));
}

TEST(StaffAccessDialog, SupervisorIsSavedWithoutDeposits) {
    // A Manager with deposits whose team is now Supervisor: picking Supervisor drops the switch.
    StaffAccessDialog dialog(member(u"m"_s, u"Sam"_s, true, true, u"manager"_s, u"supervisor"_s, true),
                             u"Akwa"_s);
    EXPECT_TRUE(dialog.roleFields()->receiveCashSwitch()->isChecked());
    dialog.chooseRole(DeliveryStaffRole::supervisor);
    EXPECT_FALSE(dialog.roleFields()->receiveCashSwitch()->isChecked());
    // Asking for cash while supervisor is chosen is ignored by the form.
    dialog.setReceiveCash(true);
    EXPECT_FALSE(dialog.form().receiveCash);
    std::optional<DeliveryStaffAccessChange> answer;
    QObject::connect(&dialog, &DeliveryDialog::finished,
                     [&] { answer = std::any_cast<DeliveryStaffAccessChange>(*dialog.result()); });
    dialog.confirm();
    ASSERT_TRUE(answer);
    // Across these three saves the fields read as role, cash, access. Sam is saved as supervisor
    // with cash off and access still on.
    EXPECT_EQ(*answer, (DeliveryStaffAccessChange{DeliveryStaffRole::supervisor, false, true}));
}

TEST(StaffInvitesSection, ListsAndRevokes) {
    Fixture f;
    f.showLoaded(shop(u"a"_s));
    StaffInvitesSection* section = f.panel->invitesSection();
    ASSERT_EQ(section->cards().size(), 2);
    // An invitation with status active is shown as waiting ("En attente").
    EXPECT_EQ(section->cards()[0]->property("line").toString(), u"Superviseur · En attente"_s);
    // i2's null address is shown as "Invitation".
    EXPECT_EQ(section->cards()[1]->property("email").toString(), u"Invitation"_s);
    EXPECT_FALSE(section->revokeButton(1)) << "only a waiting invitation is revoked";
    ASSERT_TRUE(section->revokeButton(0));

    // "Annuler" revokes nothing.
    section->revokeButton(0)->click();
    auto* confirm = f.dialog<DeliveryConfirmDialog>();
    ASSERT_TRUE(confirm);
    // The confirmation text names the store taken from the scope.
    EXPECT_EQ(confirm->textLabel()->text(),
              u"Le lien ne permettra plus de rejoindre Ekwa Akwa. L’accès d’un membre déjà actif se "
              u"retire séparément."_s);
    confirm->cancelButton()->click();
    spinFor(50);
    EXPECT_TRUE(f.staff->revoked.isEmpty());

    // A refused revocation: the list is read again, then the message shows.
    f.staff->revokeError = failure();
    section->revokeButton(0)->click();
    confirm = f.dialog<DeliveryConfirmDialog>();
    ASSERT_TRUE(confirm);
    confirm->confirmButton()->click();
    ASSERT_TRUE(
        spinUntil([&] { return f.staff->calls.count(u"invitations:a"_s) == 2 && !section->isBusy(); }));
    spinFor(20);
    // The revocation request carries the row whose id is i1.
    EXPECT_EQ(f.staff->revoked.value(0).value(u"id"), QJsonValue(u"i1"_s));
    EXPECT_EQ(section->message(), u"Révocation non confirmée. Vérifiez le statut après actualisation."_s);

    // A failing read empties the cards and shows the read message instead of the revocation one.
    f.staff->invitationsError = failure();
    section->load();
    ASSERT_TRUE(spinUntil([&] { return !section->isBusy(); }));
    EXPECT_TRUE(section->cards().isEmpty());
    EXPECT_EQ(section->message(), u"Invitations de supervision inaccessibles. Vérifiez vos droits."_s);
}

// The invite dialog opens with the supervisor role. Closing it makes the section read the
// invitations a second time.
TEST(StaffInvitesSection, InviteOpensTheDialogAndReadsAgainWhenItCloses) {
    Fixture f;
    f.showLoaded(shop(u"a"_s));
    StaffInvitesSection* section = f.panel->invitesSection();
    section->inviteButton()->click();
    auto* dialog = f.dialog<DeliveryInvitationDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->form().role, DeliveryInvitationRole::supervisor);
    dialog->closeButton()->click();
    ASSERT_TRUE(
        spinUntil([&] { return f.staff->calls.count(u"invitations:a"_s) == 2 && !section->isBusy(); }));
}
