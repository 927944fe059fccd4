// The team tab on a scripted backend: what a non-owner sees, the owner's settings section (loaded when first
// shown, saved only with terms chosen, refusals told after the reload), the terms dialog, the owner's
// courier enrolment, and the folds and scroll kept per shop across refreshes.

#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "data/memory_preference_store.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/delivery_confirm_dialog.h"
#include "presentation/controls/delivery_expandable_card.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/handover/handover_policy_switch.h"
#include "presentation/people/staff_access_panel.h"
#include "presentation/shell/navigator.h"
#include "presentation/team/delivery_roles_explainer.h"
#include "presentation/team/delivery_team_panel.h"
#include "presentation/team/delivery_terms_dialog.h"
#include "presentation/team/owner_courier_card.h"
#include "presentation/team/owner_delivery_settings.h"
#include "scripted_delivery_repository.h"
#include "scripted_delivery_settings.h"
#include "scripted_people.h"
#include "task_runner.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

using ScriptedSettings = ScriptedDeliverySettings;

// Builds a scope record for workspace w1 and the given store; owner sets both can_assign and
// can_manage, while can_work_as_courier is always false.
Record shop(const QString& store, bool owner) {
    return Record{{u"workspace_id"_s, u"w1"_s}, {u"store_id"_s, store},   {u"store_name"_s, u"Akwa"_s},
                  {u"can_assign"_s, owner},     {u"can_manage"_s, owner}, {u"can_work_as_courier"_s, false}};
}

// Puts a workspace over scripted repositories and a team panel inside a shown Navigator, so the
// dialogs the panel opens land on that navigator's stack.
struct Fixture {
    std::shared_ptr<ScriptedDeliveryRepository> repository = std::make_shared<ScriptedDeliveryRepository>();
    std::shared_ptr<ScriptedSettings> settings = std::make_shared<ScriptedSettings>();
    std::shared_ptr<people_test::ScriptedStaff> staff = std::make_shared<people_test::ScriptedStaff>();
    std::unique_ptr<DeliveryWorkspace> workspace;
    std::unique_ptr<Navigator> navigator;
    DeliveryTeamPanel* panel = nullptr;

    Fixture() {
        // Scripted settings answer: one rate r1 and a waiting address of 2, which later shows in
        // the waiting chip.
        settings->answer.rates = {{u"r1"_s, u"Akwa · standard · XAF"_s}};
        settings->answer.waitingAddress = u"2"_s;
        // The repository lists a single owned shop, s1.
        repository->scopes = {shop(u"s1"_s, true)};
        workspace = std::make_unique<DeliveryWorkspace>(nullptr, std::make_shared<MemoryPreferenceStore>(),
                                                        u"u1"_s, DeliveryWorkspace::Link{}, repository);
        workspace->setSettingsRepository(settings);
        workspace->setStaffRepository(staff);
        // The panel has no parent and becomes the navigator's root page.
        panel = new DeliveryTeamPanel(workspace.get(), nullptr);
        navigator = std::make_unique<Navigator>(panel);
        navigator->resize(700, 420);
        navigator->show();
    }
    // The navigator goes before the workspace the panel uses; the short spin lets queued events
    // run before the shared repositories are released.
    ~Fixture() {
        navigator.reset();
        workspace.reset();
        spinFor(10);
    }

    // Unfolding the settings card starts the first read; waits until the section is idle with a
    // setup and returns it even if the wait failed, so callers assert on it.
    OwnerDeliverySettingsSection* openSettings() {
        panel->settingsCard()->setExpanded(true);
        OwnerDeliverySettingsSection* section = panel->settingsSection();
        EXPECT_TRUE(section && spinUntil([&] { return !section->isBusy() && section->setup(); }));
        return section;
    }

    // Waits for a dialog of the given type to reach the top of the navigator's stack and returns
    // it, or null if none appears within spinUntil's limit.
    template <typename Dialog> Dialog* dialog() const {
        if (!spinUntil([&] { return qobject_cast<Dialog*>(navigator->topDialog()) != nullptr; }))
            return nullptr;
        return qobject_cast<Dialog*>(navigator->topDialog());
    }
};

} // namespace

TEST(DeliveryTeamPanel, WithoutTheRightToAssignOnlyTheRosterAndTheRolesShow) {
    Fixture fixture;
    // The same shop without rights to assign or manage.
    fixture.panel->setScope(shop(u"s1"_s, false));
    spinFor(20);
    EXPECT_FALSE(fixture.panel->ownerSections()->isVisible());
    EXPECT_TRUE(fixture.panel->rolesExplainer()->isVisible());
    EXPECT_EQ(fixture.panel->settingsSection(), nullptr);
    // No settings read happens while the owner sections stay hidden.
    EXPECT_EQ(fixture.settings->reads, 0);
}

TEST(DeliveryTeamPanel, SettingsLoadWhenFirstShownAndSaveOnlyOnceTermsAreChosen) {
    Fixture fixture;
    fixture.panel->setScope(shop(u"s1"_s, true));
    spinFor(20);
    EXPECT_TRUE(fixture.panel->ownerSections()->isVisible());
    EXPECT_FALSE(fixture.panel->settingsCard()->isExpanded()) << "folded at first";
    EXPECT_EQ(fixture.settings->reads, 0) << "nothing read while folded";

    OwnerDeliverySettingsSection* section = fixture.openSettings();
    ASSERT_TRUE(section);
    EXPECT_EQ(fixture.settings->reads, 1);
    OwnerDeliverySettings* terms = section->manualTerms();
    EXPECT_FALSE(terms->saveButton()->isEnabled()) << "no terms chosen";
    EXPECT_EQ(terms->waitingChip()->text(), u"Adresse · 2"_s);

    // Choosing rate r1 and ticking admission is what enables the save button.
    section->chooseRate(u"r1"_s);
    terms->admissionBox()->click();
    EXPECT_TRUE(section->admission());
    EXPECT_TRUE(fixture.settings->saves.isEmpty()) << "choices stay local until saved";
    ASSERT_TRUE(terms->saveButton()->isEnabled());
    terms->saveButton()->click();
    // A save is followed by a reload, so one save brings the read count to 2.
    ASSERT_TRUE(spinUntil([&] { return fixture.settings->reads == 2 && !section->isBusy(); }));
    ASSERT_EQ(fixture.settings->saves.size(), 1);
    EXPECT_EQ(fixture.settings->saves[0].rate, u"r1"_s);
    EXPECT_TRUE(fixture.settings->saves[0].admission);
    // Revision -1 is sent when the shop had no settings yet; the next test sends the loaded
    // revision 4 instead.
    EXPECT_EQ(fixture.settings->saves[0].revision, -1) << "a shop without settings";
    EXPECT_TRUE(section->error().isEmpty());
}

TEST(DeliveryTeamPanel, ARefusedSaveIsToldAfterTheReloadAndAFailedReadHidesTheSettings) {
    Fixture fixture;
    // Existing settings at revision 4 with manual terms in force, and every save scripted to fail.
    fixture.settings->answer.hasSettings = true;
    fixture.settings->answer.rateId = u"r1"_s;
    fixture.settings->answer.revision = 4;
    fixture.settings->answer.manualTerms = true;
    fixture.settings->failSave = true;
    fixture.panel->setScope(shop(u"s1"_s, true));
    OwnerDeliverySettingsSection* section = fixture.openSettings();
    ASSERT_TRUE(section);
    EXPECT_TRUE(section->manualTermsCard()->isExpanded()) << "manual terms in force: unfolded at first";
    EXPECT_TRUE(section->policySwitch()->isVisible());

    // Save can be clicked at once because rate r1 is already loaded.
    section->manualTerms()->saveButton()->click();
    ASSERT_TRUE(spinUntil([&] { return fixture.settings->reads == 2 && !section->isBusy(); }));
    EXPECT_EQ(fixture.settings->saves.value(0).revision, 4);
    // The refusal message shows after the reload, and the chosen rate is back to the reloaded
    // value.
    EXPECT_EQ(section->error(), u"Configuration refusée ou modifiée."_s);
    EXPECT_EQ(section->chosenRate(), u"r1"_s) << "the reloaded values";

    // A failed read clears the setup, shows the access placeholder and hides the policy switch and
    // the terms.
    fixture.settings->failRead = true;
    section->load();
    ASSERT_TRUE(spinUntil([&] { return !section->isBusy(); }));
    EXPECT_FALSE(section->setup().has_value());
    EXPECT_EQ(section->placeholderText(), u"Configuration inaccessible. Vérifiez vos droits."_s);
    EXPECT_FALSE(section->policySwitch()->isVisible());
    EXPECT_FALSE(section->manualTerms()->isVisible());
}

TEST(DeliveryTeamPanel, NewTermsAreChosenAfterTheReloadButNotSaved) {
    Fixture fixture;
    fixture.panel->setScope(shop(u"s1"_s, true));
    OwnerDeliverySettingsSection* section = fixture.openSettings();
    ASSERT_TRUE(section);
    section->manualTermsCard()->setExpanded(true);

    section->manualTerms()->createTermsButton()->click();
    auto* dialog = fixture.dialog<DeliveryTermsDialog>();
    ASSERT_TRUE(dialog);
    // The zone has spaces around it and the country is lower case; the recorded request below
    // shows both trimmed and upper-cased.
    dialog->zoneField()->setText(u" Akwa nord "_s);
    dialog->countryField()->setText(u"cm"_s);
    dialog->cityField()->setText(u"Douala"_s);
    dialog->setService(u"pickup"_s);

    // The first creation is scripted to fail: the dialog stays open with an error and keeps what
    // was typed.
    fixture.settings->failTerms = true;
    dialog->createButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !dialog->isBusy() && !dialog->error().isEmpty(); }));
    EXPECT_EQ(dialog->error(), u"Vérifiez les champs et vos droits."_s);
    EXPECT_EQ(dialog->zoneField()->text(), u" Akwa nord "_s) << "what was typed is kept";

    fixture.settings->failTerms = false;
    dialog->createButton()->click();
    // The scripted repository gives the created rate the id "new"; the wait ends once it is the
    // chosen rate.
    ASSERT_TRUE(spinUntil([&] { return section->chosenRate() == u"new"_s; }));
    EXPECT_EQ(fixture.navigator->topDialog(), nullptr);
    // Two requests are recorded, the failed one and the successful one.
    ASSERT_EQ(fixture.settings->terms.size(), 2);
    EXPECT_EQ(fixture.settings->terms[1],
              (DeliveryTermsRequest{u"Akwa nord"_s, u"CM"_s, u"Douala"_s, u"pickup"_s}));
    EXPECT_EQ(fixture.settings->reads, 2) << "read again before the new terms are chosen";
    EXPECT_TRUE(fixture.settings->saves.isEmpty()) << "chosen, not saved";
    EXPECT_TRUE(section->manualTerms()->saveButton()->isEnabled());
}

TEST(DeliveryTeamPanel, TheOwnerEnrolsAsCourierOnlyAfterConfirming) {
    Fixture fixture;
    // The workspace is started so its controller has finished loading before the card is used.
    fixture.workspace->start();
    ASSERT_TRUE(spinUntil([&] { return !fixture.workspace->controller()->state().busy; }));
    fixture.panel->setScope(shop(u"s1"_s, true));
    OwnerCourierCard* card = fixture.panel->ownerCourierCard();
    ASSERT_TRUE(card->activateButton()->isVisible());

    card->activateButton()->click();
    auto* confirm = fixture.dialog<DeliveryConfirmDialog>();
    ASSERT_TRUE(confirm);
    // Cancelling the confirmation sends no enrolment.
    confirm->cancelButton()->click();
    spinFor(30);
    EXPECT_EQ(fixture.settings->enrolments, 0) << "cancelled: nothing sent";

    fixture.settings->failEnrol = true;
    card->activateButton()->click();
    confirm = fixture.dialog<DeliveryConfirmDialog>();
    ASSERT_TRUE(confirm);
    confirm->confirmButton()->click();
    // A failed enrolment leaves the card inactive and explains the refusal in its subtitle.
    ASSERT_TRUE(spinUntil([&] { return fixture.settings->enrolments == 1 && !card->isBusy(); }));
    EXPECT_EQ(card->subtitle(),
              u"Affectation refusée. Vérifiez l’appartenance de votre profil au workspace."_s);
    EXPECT_FALSE(card->isActive());

    fixture.settings->failEnrol = false;
    // Records how many times shops were read so far, so the check below can see a fresh read after
    // a successful enrolment.
    const int reads = fixture.repository->count(u"contexts"_s);
    card->activateButton()->click();
    confirm = fixture.dialog<DeliveryConfirmDialog>();
    ASSERT_TRUE(confirm);
    confirm->confirmButton()->click();
    ASSERT_TRUE(spinUntil([&] { return card->isActive(); }));
    EXPECT_EQ(card->subtitle(),
              u"Actif : vous pouvez prendre des commandes avec votre compte de propriétaire."_s);
    EXPECT_FALSE(card->activateButton()->isVisible());
    EXPECT_TRUE(spinUntil([&] { return fixture.repository->count(u"contexts"_s) > reads; }))
        << "the controller reads the shops again at once";

    // Another shop forgets the enrolment: from then on the scope decides.
    fixture.panel->setScope(shop(u"s2"_s, true));
    // The card's active state follows the new scope, whose can_work_as_courier is false.
    EXPECT_FALSE(card->isActive());
}

TEST(DeliveryTeamPanel, FoldsScrollAndContentAreKeptPerShopAcrossRefreshes) {
    Fixture fixture;
    fixture.panel->setScope(shop(u"s1"_s, true));
    OwnerDeliverySettingsSection* first = fixture.openSettings();
    ASSERT_TRUE(first);
    first->manualTermsCard()->setExpanded(true);
    spinFor(30);
    // The panel scrolls its own content, so the range grows with unfolded sections; more than 40
    // pixels makes the kept position meaningful.
    QScrollBar* bar = fixture.panel->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 40);
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();

    // A refresh of the same shop changes nothing.
    fixture.panel->setScope(shop(u"s1"_s, true));
    spinFor(20);
    // The same section object and still one read: setting the same store again keeps the content.
    EXPECT_EQ(fixture.panel->settingsSection(), first);
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(fixture.settings->reads, 1);

    // Another shop: new content, folded, at the top.
    fixture.panel->setScope(shop(u"s2"_s, true));
    spinFor(20);
    EXPECT_FALSE(fixture.panel->settingsCard()->isExpanded());
    // The new shop starts at the top of the scroll range.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_NE(fixture.panel->settingsSection(), nullptr);

    // Back: unfolded again, read again, scrolled where it was left.
    fixture.panel->setScope(shop(u"s1"_s, true));
    // Returning to s1 reads its settings again, which makes two reads, and restores the unfolded
    // card.
    ASSERT_TRUE(spinUntil([&] { return fixture.settings->reads == 2; }));
    EXPECT_TRUE(fixture.panel->settingsCard()->isExpanded());
    OwnerDeliverySettingsSection* again = fixture.panel->settingsSection();
    ASSERT_TRUE(spinUntil([&] { return again && again->setup().has_value(); }));
    // The terms card is unfolded again so the content grows tall enough for the kept scroll
    // position to be reached.
    again->manualTermsCard()->setExpanded(true);
    EXPECT_TRUE(spinUntil([&] { return bar->value() == scrolled; }));
}

TEST(DeliveryTeamPanel, TheStaffSectionReadsWhenUnfoldedAndFollowsTheScopeInPlace) {
    Fixture fixture;
    // One manager row, inactive but eligible, at revision 1.
    fixture.staff->memberRows = {Record{{u"membership_id"_s, u"m1"_s},
                                        {u"label"_s, u"Marc"_s},
                                        {u"active"_s, false},
                                        {u"eligible"_s, true},
                                        {u"team_role_key"_s, u"manager"_s},
                                        {u"revision"_s, 1}}};
    fixture.panel->setScope(shop(u"s1"_s, true));
    spinFor(20);
    StaffAccessPanel* staff = fixture.panel->staffPanel();
    ASSERT_NE(staff, nullptr);
    EXPECT_TRUE(fixture.staff->calls.isEmpty()) << "nothing read while folded";

    fixture.panel->staffCard()->setExpanded(true);
    ASSERT_TRUE(spinUntil([&] { return !staff->isBusy() && staff->members().size() == 1; }));
    // The scripted staff repository records each read as "members:" followed by the store id, so
    // this counts reads for s1.
    EXPECT_EQ(fixture.staff->calls.count(u"members:s1"_s), 1);

    // A refresh of the same shop keeps the panel and its rows.
    Record renamed = shop(u"s1"_s, true);
    // The same store id with a new name counts as a refresh of that shop: the panel and its rows
    // stay, only the scope changes.
    renamed.insert(u"store_name"_s, u"Akwa centre"_s);
    fixture.panel->setScope(renamed);
    spinFor(20);
    EXPECT_EQ(fixture.panel->staffPanel(), staff);
    EXPECT_EQ(staff->scope().value(u"store_name").toString(), u"Akwa centre"_s);
    EXPECT_EQ(fixture.staff->calls.count(u"members:s1"_s), 1);

    // Losing the right to assign hides the owner's sections and drops their content.
    fixture.panel->setScope(shop(u"s1"_s, false));
    spinFor(20);
    EXPECT_FALSE(fixture.panel->ownerSections()->isVisible());
    // The staff panel itself is gone, not just hidden.
    EXPECT_EQ(fixture.panel->staffPanel(), nullptr);
}
