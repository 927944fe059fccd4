// The invitation dialog on a scripted backend: rights, the address check, "Création…", the answer check,
// a change of shop while creating (fed by the workspace's controller), copying the link and the e-mail
// button's single use and outcomes.

#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "data/memory_preference_store.h"
#include "fake_desktop.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_snack_message.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/glass_dropdown_field.h"
#include "presentation/people/courier_invite_email_button.h"
#include "presentation/people/delivery_copy_link.h"
#include "presentation/people/delivery_invitation_dialog.h"
#include "presentation/people/delivery_invitation_result.h"
#include "presentation/people/delivery_invitation_role_fields.h"
#include "presentation/shell/navigator.h"
#include "scripted_delivery_repository.h"
#include "scripted_people.h"
#include "task_runner.h"

#include <QCheckBox>
#include <QLabel>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace people_test;
using namespace Qt::StringLiterals;

namespace {

// Builds the scope record that the dialog and the controller read. The workspace is always w1.
// Store "a" is named Ekwa Akwa and every other id is named Ekwa Bastos. canAssign becomes
// can_assign, and the first test sets it false to lock the form.
Record shop(const QString& store, bool canAssign = true) {
    return Record{{u"workspace_id"_s, u"w1"_s},
                  {u"store_id"_s, store},
                  {u"store_name"_s, store == u"a" ? u"Ekwa Akwa"_s : u"Ekwa Bastos"_s},
                  {u"workspace_name"_s, u"Maison Ekwa"_s},
                  {u"business_day"_s, u"2024-05-15"_s},
                  {u"can_manage"_s, true},
                  {u"can_assign"_s, canAssign}};
}

// Owns the scripted backends and the workspace the dialog is built from. The dialog is held in a
// QPointer, so a wait can see that it has been deleted instead of touching a dangling pointer.
struct Fixture {
    std::shared_ptr<ScriptedDeliveryRepository> repository = std::make_shared<ScriptedDeliveryRepository>();
    std::shared_ptr<ScriptedStaff> staff = std::make_shared<ScriptedStaff>();
    std::shared_ptr<ScriptedInvitationSender> sender = std::make_shared<ScriptedInvitationSender>();
    std::unique_ptr<DeliveryWorkspace> workspace;
    std::unique_ptr<Navigator> navigator;
    QPointer<DeliveryInvitationDialog> dialog;

    // The default scope is shop "a". The repository lists both shops so the controller can later
    // select "b". The staff repository and invitation sender are set on the workspace before the
    // dialog is built from it, and the navigator is shown before the dialog is put on it, so
    // visibility checks on the dialog's widgets mean something.
    explicit Fixture(const Record& scope = shop(u"a"_s)) {
        repository->scopes = {shop(u"a"_s), shop(u"b"_s)};
        workspace = std::make_unique<DeliveryWorkspace>(nullptr, std::make_shared<MemoryPreferenceStore>(),
                                                        u"u1"_s, DeliveryWorkspace::Link{}, repository);
        workspace->setStaffRepository(staff);
        workspace->setInvitationSender(sender);
        // The navigator gets a fresh root widget and a fixed size, so the dialog has a shown
        // window to appear in.
        navigator = std::make_unique<Navigator>(new QWidget);
        navigator->resize(900, 800);
        navigator->show();
        dialog = new DeliveryInvitationDialog(workspace.get(), scope);
        navigator->showDialog(dialog);
        // Lets the event loop run so the dialog has finished appearing before any test inspects
        // it.
        spinFor(20);
    }
    // Tears the navigator down before the workspace the dialog was built from, then spins so
    // deferred deletions still run inside the test.
    ~Fixture() {
        navigator.reset();
        workspace.reset();
        spinFor(20);
    }
    // Sets the field text directly. Any trimming is left to the dialog; the padded address in the
    // second test depends on that.
    void type(const QString& email) { dialog->emailField()->setText(email); }
    // Waits until the form is no longer busy. While the dialog is gone the predicate stays false,
    // so the wait fails instead of dereferencing null.
    bool created() {
        return spinUntil([&] { return dialog && !dialog->form().busy; });
    }
};

} // namespace

// With can_assign false, the rights label shows and the e-mail field, role field and create button
// are all disabled.
TEST(DeliveryInvitationDialog, WithoutTheRightToAssignNothingCanBeCreated) {
    Fixture f(shop(u"a"_s, false));
    EXPECT_TRUE(f.dialog->rightsLabel()->isVisible());
    EXPECT_EQ(f.dialog->rightsLabel()->text(), u"Vos droits sur cette boutique doivent être vérifiés."_s);
    EXPECT_FALSE(f.dialog->emailField()->isEnabled());
    EXPECT_FALSE(f.dialog->roleFields()->roleField()->isEnabled());
    EXPECT_FALSE(f.dialog->createButton()->isEnabled());
    f.type(u"zoe@example.test"_s);
    // create() is called directly, because a click on the disabled button would never reach it.
    // This checks that the method itself refuses to reach the staff backend.
    f.dialog->create();
    EXPECT_TRUE(f.staff->calls.isEmpty());
}

TEST(DeliveryInvitationDialog, CreatesAfterTheAddressCheckAndShowsTheResultOnce) {
    Fixture f;
    EXPECT_EQ(f.dialog->findChild<QLabel*>(u"invitation-workspace"_s)->text(), u"Workspace : Maison Ekwa"_s);
    EXPECT_EQ(f.dialog->roleFields()->teamText(), u"Équipe : Superviseurs livraison"_s);
    // "zoe@" fails the address check, so the error shows and no create call is made.
    f.type(u"zoe@"_s);
    f.dialog->createButton()->click();
    EXPECT_EQ(f.dialog->errorLabel()->text(), u"Saisissez l’adresse e-mail exacte de la personne."_s);
    EXPECT_TRUE(f.staff->calls.isEmpty());

    // The surrounding spaces must be trimmed: the recorded call below carries the bare address.
    f.type(u" zoe.invite@example.test "_s);
    // hold keeps the scripted create pending, so the busy state ("Création…", every control
    // disabled, error hidden) can be observed mid-flight.
    f.staff->hold = true;
    f.dialog->createButton()->click();
    EXPECT_EQ(f.dialog->createButton()->text(), u"Création…"_s);
    EXPECT_FALSE(f.dialog->createButton()->isEnabled());
    EXPECT_FALSE(f.dialog->closeButton()->isEnabled());
    EXPECT_FALSE(f.dialog->emailField()->isEnabled());
    EXPECT_FALSE(f.dialog->errorLabel()->isVisible());
    f.staff->hold = false;
    ASSERT_TRUE(f.created());
    // The call string holds the address, the role and the cash flag. The default role is
    // supervisor and receiving cash starts off, hence "supervisor:nocash".
    EXPECT_EQ(f.staff->calls, QStringList{u"create:zoe.invite@example.test:supervisor:nocash"_s});
    ASSERT_TRUE(f.dialog->resultView());
    EXPECT_EQ(f.dialog->resultView()->findChild<QLabel*>(u"invitation-result-title"_s)->text(),
              u"Invitation Superviseur créée."_s);
    // The copy link must show exactly the link taken from the scripted answer.
    EXPECT_EQ(f.dialog->resultView()->copyLink()->link(), f.staff->created.value(u"link").toString());
    EXPECT_EQ(f.dialog->closeButton()->text(), u"Terminer"_s);
    EXPECT_FALSE(f.dialog->createButton()->isVisible());
    EXPECT_TRUE(f.sender->calls.isEmpty()) << "nothing is e-mailed unless asked";
}

// Removing "source" from the scripted answer makes the dialog refuse to treat the creation as
// confirmed. It shows the refresh-first error and keeps everything the user entered.
TEST(DeliveryInvitationDialog, AnUnrecognisedAnswerIsNotConfirmedAndKeepsTheForm) {
    Fixture f;
    f.staff->created.remove(u"source"_s);
    f.type(u"lina@example.test"_s);
    f.dialog->chooseRole(DeliveryInvitationRole::manager);
    // Clicking the switch turns receiving cash on, which appears as "cash" in the recorded call.
    f.dialog->roleFields()->receiveCashSwitch()->click();
    f.dialog->create();
    ASSERT_TRUE(f.created());
    EXPECT_EQ(f.staff->calls, QStringList{u"create:lina@example.test:manager:cash"_s});
    EXPECT_EQ(f.dialog->errorLabel()->text(),
              u"Création non confirmée. Actualisez les invitations avant de réessayer. "
              u"Aucun e-mail n’a été envoyé automatiquement."_s);
    // No result view replaces the form; the address, the manager role and the checked switch below
    // all stay as entered.
    EXPECT_FALSE(f.dialog->resultView());
    EXPECT_EQ(f.dialog->emailField()->text(), u"lina@example.test"_s);
    EXPECT_EQ(f.dialog->form().role, DeliveryInvitationRole::manager);
    EXPECT_TRUE(f.dialog->roleFields()->receiveCashSwitch()->isChecked());

    // A courier goes through the courier invitation; "Recevoir les dépôts" is a Manager's only.
    f.dialog->chooseRole(DeliveryInvitationRole::courier);
    EXPECT_FALSE(f.dialog->roleFields()->receiveCashSwitch()->isVisible());
    f.dialog->create();
    ASSERT_TRUE(f.created());
    // A courier is created through the invitation sender rather than the staff backend, and its
    // call carries only the address.
    EXPECT_EQ(f.sender->calls, QStringList{u"courier:lina@example.test"_s});
    ASSERT_TRUE(f.dialog->resultView());
}

// Switching the controller's shop while a creation is held must reset the form to the new shop.
// The late answer for the old shop must not be shown.
TEST(DeliveryInvitationDialog, FollowsTheControllersShopWhileCreating) {
    Fixture f;
    // Starting the workspace makes its controller load. The wait lasts until it has refreshed, is
    // idle and has a scope.
    f.workspace->start();
    ASSERT_TRUE(spinUntil([&] {
        const DeliveryControllerState& state = f.workspace->controller()->state();
        return state.refreshedAt && !state.busy && state.scope;
    }));
    // The controller's notifications for the same shop leave the form alone.
    const QString store = textOf(*f.workspace->controller()->state().scope, u"store_id");
    ASSERT_EQ(store, u"a"_s);
    f.type(u"zoe@example.test"_s);
    f.dialog->chooseRole(DeliveryInvitationRole::manager);
    // A refresh of the same shop notifies the dialog again, but the typed address must survive it.
    f.workspace->controller()->refresh();
    spinFor(50);
    EXPECT_EQ(f.dialog->emailField()->text(), u"zoe@example.test"_s);

    f.staff->hold = true;
    f.dialog->create();
    ASSERT_TRUE(f.dialog->form().busy);
    // Selecting shop "b" while the create for "a" is still held.
    f.workspace->controller()->select(shop(u"b"_s));
    ASSERT_TRUE(spinUntil([&] { return f.dialog->form().key.storeId == u"b"; }));
    EXPECT_EQ(f.dialog->errorLabel()->text(), u"La boutique ou vos droits ont changé pendant la création. "
                                              u"Actualisez les invitations de la boutique "
                                              u"précédente avant de réessayer."_s);
    // The reset empties the address and returns the role to supervisor, the form's default.
    EXPECT_TRUE(f.dialog->emailField()->text().isEmpty());
    EXPECT_EQ(f.dialog->form().role, DeliveryInvitationRole::supervisor);
    EXPECT_EQ(f.dialog->findChild<QLabel*>(u"invitation-store"_s)->text(), u"Boutique : Ekwa Bastos"_s);
    f.staff->hold = false;
    // Releasing hold lets the create for "a" finish, and created() waits until the form is no
    // longer busy.
    ASSERT_TRUE(f.created());
    spinFor(20);
    EXPECT_FALSE(f.dialog->resultView()) << "the first shop's invitation is not shown for the second";
    EXPECT_TRUE(f.dialog->errorLabel()->isVisible());
}

// FakeDesktop records what is copied. The scheduler is replaced so the timed clearing of the
// "Copié" mark is collected and run by hand.
TEST(DeliveryCopyLink, EveryCopyTellsAndTheFirstWaitClearsTheMark) {
    FakeDesktop desktop;
    Navigator window(new QWidget);
    window.resize(600, 400);
    auto* copy = new DeliveryCopyLink(invitationLink(u'c'), window.rootPage());
    QList<std::function<void()>> waits;
    // Each scheduled action is stored instead of run, so the test decides when each wait ends.
    copy->setScheduler([&](QObject*, std::function<void()> action) { waits.append(std::move(action)); });
    window.show();
    copy->copyButton()->click();
    copy->copyButton()->click();
    // Both clicks copy the link, including the one made while the mark is already shown.
    EXPECT_EQ(desktop.copiedTexts, (QStringList{invitationLink(u'c'), invitationLink(u'c')}));
    EXPECT_EQ(copy->copyButton()->text(), u"Copié"_s);
    auto* snack = window.findChild<DeliverySnackMessage*>();
    ASSERT_TRUE(snack);
    EXPECT_EQ(snack->text(), u"Invitation copiée"_s);
    ASSERT_EQ(waits.size(), 2) << "each copy waits on its own";
    // Running the first wait clears the mark even though the second wait is still pending.
    waits[0]();
    EXPECT_FALSE(copy->isCopied());
    EXPECT_EQ(copy->copyButton()->text(), u"Copier l’invitation"_s);
    // Deleting the widget before the second wait checks that its pending action tolerates the
    // widget being gone.
    delete copy;
    waits[1](); // after the box went: nothing happens
}

// One DeliveryPeople is shared by the three cases: an accepted answer, a refused answer, and a
// failure with no answer.
TEST(CourierInviteEmailButton, OncePerDisplayWithItsThreeOutcomes) {
    auto sender = std::make_shared<ScriptedInvitationSender>();
    const DeliveryPeople people(nullptr, sender);
    struct Case {
        DeliveryInvitationEmailAnswer answer;
        bool fails;
        QString outcome;
    };
    // Each answer is a status and a body. The third case has an empty answer and relies on the
    // error set below.
    const Case cases[] = {
        {{200, QJsonObject{{u"accepted"_s, true}}}, false, u"Invitation confiée au service e-mail."_s},
        {{200, QJsonObject{{u"accepted"_s, false}}},
         false,
         u"Envoi non confirmé. Vérifiez son statut avant un nouvel envoi."_s},
        {{}, true, u"Statut inconnu. Aucun renvoi automatique."_s},
    };
    for (const Case& c : cases) {
        sender->emailAnswer = c.answer;
        // failure() gives the sender an error; nullptr clears the one left by the previous case.
        sender->emailError = c.fails ? failure() : nullptr;
        sender->hold = true;
        // Calls are cleared so each case counts its own calls from zero.
        sender->calls.clear();
        // A fresh button is built for every case, because a button sends at most once per display.
        CourierInviteEmailButton button(people, u"w1"_s, u"i1"_s);
        button.button()->click();
        EXPECT_EQ(button.button()->text(), u"Envoi…"_s);
        EXPECT_FALSE(button.button()->isEnabled());
        sender->hold = false;
        ASSERT_TRUE(spinUntil([&] { return !button.isSending(); }));
        EXPECT_EQ(button.outcome(), c.outcome);
        EXPECT_EQ(button.button()->text(), u"Envoyer l’invitation par e-mail"_s);
        EXPECT_FALSE(button.button()->isEnabled()) << "never resent from the same display";
        // A second send() after the outcome must not reach the sender: the call list still holds a
        // single entry.
        button.send();
        spinFor(20);
        EXPECT_EQ(sender->calls, QStringList{u"email:w1:i1"_s});
    }
}
