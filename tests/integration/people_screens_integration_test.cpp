// The people screens against the local backend with the demo seed: Clarisse invites zoe.invite as
// supervisor of Shop A and has it e-mailed (the mailed link replaces the shown one), activates Marc as
// manager with deposits while a second client still holds the old revision, and revokes karim's
// invitation, after which its link no longer reads.

#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "backend_fixture.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_confirm_dialog.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/people/courier_invite_email_button.h"
#include "presentation/people/delivery_copy_link.h"
#include "presentation/people/delivery_invitation_dialog.h"
#include "presentation/people/delivery_invitation_result.h"
#include "presentation/people/staff_access_dialog.h"
#include "presentation/people/staff_access_panel.h"
#include "presentation/people/staff_invites_section.h"
#include "presentation/people/staff_role_fields.h"
#include "presentation/shell/navigator.h"
#include "task_runner.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

class PeopleScreensIntegrationTest : public ::testing::Test {
protected:
    struct Owner {
        std::unique_ptr<BackendClient> client;
        std::unique_ptr<DeliveryWorkspace> workspace;
        std::unique_ptr<Navigator> window;
        StaffAccessPanel* panel = nullptr;
    };

    // Windows are destroyed before workspaces, so no panel is still shown once the workspace it
    // was built on is gone; spinFor(50) then lets queued events and replies settle before the
    // database is reset.
    void TearDown() override {
        for (Owner& owner : owners) {
            owner.window.reset();
            owner.workspace.reset();
        }
        spinFor(50);
        // Leave the demo workspace as the seed made it: the suites share one backend, and a second run must
        // find Marc without access, karim's invitation pending and his address free.
        const QString zoe = u"(select id from ardisto.invitations where email = 'zoe.invite@example.test')"_s;
        backend.sql(u"delete from ardisto.invitation_sends where invitation_id in "_s + zoe);
        backend.sql(u"delete from ardisto.outbox where to_email = 'zoe.invite@example.test'"_s);
        backend.sql(u"delete from ardisto.invitations where email = 'zoe.invite@example.test'"_s);
        // Removes any access row the activation test granted, found through the team member's
        // address rather than a stored id.
        backend.sql(u"delete from ardisto.staff_access where membership_id in (select membership_id from"
                    " ardisto.team_members where email = 'marc.candidate@example.test')"_s);
        // Puts the revoked invitation back to its seeded status and drops the account that test
        // signed up, with its one-time codes, so the signup can run again on a later pass.
        backend.sql(
            u"update ardisto.invitations set status = 'active' where email = 'karim.invite@example.test'"_s);
        backend.sql(u"delete from auth.users where email = 'karim.invite@example.test'"_s);
        backend.sql(u"delete from auth.one_time_codes where email = 'karim.invite@example.test'"_s);
    }

    // Clarisse's staff panel on a shop, fed by her controller as the team tab feeds it, loaded.
    Owner& openPanel(const QString& storeName) {
        // A deque keeps references to earlier owners valid when another is added, which the
        // two-panel test relies on.
        Owner& owner = owners.emplace_back();
        BackendOptions options;
        // Each client gets its own in-memory secret store, so two clients opened in one test keep
        // separate sessions.
        options.secretStore = std::make_shared<MemorySecretStore>();
        owner.client = std::make_unique<BackendClient>(&http, options);
        BackendClient& client = *owner.client;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in functions
        // returning void and this one returns a reference.
        EXPECT_TRUE(succeeded(
            run(client.initialize(QUrl(backend.url()), QString::fromUtf8(backend.publishableKey())))));
        EXPECT_FALSE(valueOf(run(client.auth().signInWithPassword(u"clarisse.owner@example.test"_s,
                                                                  backend.demoPassword())))
                         .accessToken.isEmpty());
        // The workspace is keyed by the signed-in user's id, so the sign-in above must have set
        // the current user.
        owner.workspace = std::make_unique<DeliveryWorkspace>(
            &client, nullptr, client.auth().currentUser()->id, DeliveryWorkspace::Link{});
        DeliveryController* controller = owner.workspace->controller();
        owner.panel = new StaffAccessPanel(owner.workspace.get());
        // Every controller change pushes the current scope into the panel, with an empty Record
        // when no scope is selected.
        QObject::connect(controller, &DeliveryController::changed, owner.panel,
                         [panel = owner.panel, controller] {
                             panel->setScope(controller->state().scope.value_or(Record()));
                         });
        owner.window = std::make_unique<Navigator>(owner.panel);
        owner.window->resize(1000, 800);
        owner.workspace->start();
        const DeliveryControllerState& state = controller->state();
        // First waits for the initial refresh to end; a different shop is then selected only when
        // the one that came up current is not the named shop.
        EXPECT_TRUE(spinUntil([&] { return state.refreshedAt && !state.busy; }, 30000));
        for (const Record& scope : state.scopes)
            if (textOf(scope, u"store_name") == storeName && textOf(*state.scope, u"store_name") != storeName)
                controller->select(scope);
        // Waits until the selection has landed on the named shop and nothing is loading.
        EXPECT_TRUE(spinUntil(
            [&] { return !state.busy && textOf(state.scope.value_or(Record()), u"store_name") == storeName; },
            30000));
        owner.window->show();
        // Returns only after both the member list and the invitations section report idle, or
        // after 30 s with a failed expectation.
        EXPECT_TRUE(idle(owner));
        return owner;
    }

    // The member list and the invitations section load separately, so the panel counts as idle
    // only when neither is busy; false after 30000 ms.
    static bool idle(Owner& owner) {
        return spinUntil([&] { return !owner.panel->isBusy() && !owner.panel->invitesSection()->isBusy(); },
                         30000);
    }

    // Polls up to 5 s for a dialog of type D on top of the window; yields null when the top dialog
    // is absent or of another type, so callers assert on it.
    template <typename D> static D* dialogOf(Owner& owner) {
        spinUntil([&] { return qobject_cast<D*>(owner.window->topDialog()) != nullptr; }, 5000);
        return qobject_cast<D*>(owner.window->topDialog());
    }

    // First row whose column matches, by linear scan; e.g. the address sitting third in the list
    // gives 2, and no match gives -1.
    static qsizetype indexOf(const Records& rows, QStringView key, const QString& value) {
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (textOf(rows.at(i), key) == value)
                return i;
        return -1;
    }

    // Newest mailed link for this address, by descending outbox id; rows without a link are
    // skipped.
    QString latestLink(const QString& email) {
        return backend.sqlValue(u"select link from ardisto.outbox where to_email = $1 and link is not null "
                                u"order by id desc limit 1"_s,
                                {email});
    }

    // Everything after the first "invite=", e.g. ".../join#invite=abc" gives "abc"; a link without
    // it gives an empty token.
    static QString tokenOf(const QString& link) { return link.section(u"invite="_s, 1); }

    BackendFixture& backend = BackendFixture::instance();
    HttpClient http;
    std::deque<Owner> owners; // stable references as owners are added
};

} // namespace

// Creates an invitation in the dialog, checks the shown link, then has it mailed and checks the
// mail carries a fresh token and the list gains a pending card.
TEST_F(PeopleScreensIntegrationTest, InvitesASupervisorAndHasItEmailed) {
    Owner& owner = openPanel(u"Ekwa Akwa"_s);
    StaffInvitesSection* section = owner.panel->invitesSection();
    ASSERT_GE(indexOf(section->invitations(), u"email", u"karim.invite@example.test"_s), 0);
    // The count before the invitation lets the new row be detected as before + 1 once the dialog
    // closes.
    const qsizetype before = section->invitations().size();

    section->inviteButton()->click();
    auto* dialog = dialogOf<DeliveryInvitationDialog>(owner);
    ASSERT_TRUE(dialog);
    dialog->emailField()->setText(u"zoe.invite@example.test"_s);
    dialog->createButton()->click();
    // If no result view appears, the error label's text is printed with the failure.
    ASSERT_TRUE(spinUntil([&] { return !dialog->form().busy; }, 30000));
    ASSERT_TRUE(dialog->resultView()) << dialog->errorLabel()->text().toStdString();
    EXPECT_EQ(dialog->form().result->value(u"source"), QJsonValue(u"pendrix_shared"_s));
    const QString shown = dialog->resultView()->copyLink()->link();
    EXPECT_TRUE(shown.contains(u"/join#invite="_s)) << shown.toStdString();

    CourierInviteEmailButton* email = dialog->resultView()->emailButton();
    email->button()->click();
    // Once sent, the button stays disabled, so one result yields a single e-mail.
    ASSERT_TRUE(spinUntil([&] { return !email->isSending(); }, 30000));
    EXPECT_EQ(email->outcome(), u"Invitation confiée au service e-mail."_s);
    EXPECT_FALSE(email->button()->isEnabled());
    // The outbox row holds the mailed link; its 64-character token differs from the displayed one,
    // so mailing issues a new token.
    const QString mailed = latestLink(u"zoe.invite@example.test"_s);
    EXPECT_EQ(tokenOf(mailed).size(), 64);
    EXPECT_NE(tokenOf(mailed), tokenOf(shown)) << "the e-mail replaced the link shown once";

    dialog->closeButton()->click();
    // Closing the dialog reloads the invitations; waits for the extra row and the section to be
    // idle.
    ASSERT_TRUE(
        spinUntil([&] { return section->invitations().size() == before + 1 && !section->isBusy(); }, 30000));
    const qsizetype zoe = indexOf(section->invitations(), u"email", u"zoe.invite@example.test"_s);
    ASSERT_GE(zoe, 0);
    // The new card's line gives the role and the pending status.
    EXPECT_EQ(section->cards().at(zoe)->property("line").toString(), u"Superviseur · En attente"_s);
}

// Two clients load the same member revision; the first saves an activation, and the second's save
// of its old copy is refused.
TEST_F(PeopleScreensIntegrationTest, ActivatesMarcThenRefusesAStaleSave) {
    Owner& first = openPanel(u"Ekwa Akwa"_s);
    Owner& second = openPanel(u"Ekwa Akwa"_s);
    const qsizetype marc = indexOf(first.panel->members(), u"label", u"Marc Fotso"_s);
    ASSERT_GE(marc, 0);
    // Both lists must hold the member at the same index, since the index found on the first panel
    // is used on the second.
    ASSERT_EQ(indexOf(second.panel->members(), u"label", u"Marc Fotso"_s), marc);

    qobject_cast<QAbstractButton*>(first.panel->memberCards().at(marc))->click();
    auto* dialog = dialogOf<StaffAccessDialog>(first);
    ASSERT_TRUE(dialog);
    // Turns access on and allows deposits before confirming.
    dialog->accessSwitch()->click();
    dialog->roleFields()->receiveCashSwitch()->click();
    dialog->confirmButton()->click();
    // Waiting for busy first keeps idle() below from passing before the save has even begun.
    ASSERT_TRUE(spinUntil([&] { return first.panel->isBusy(); }, 5000));
    ASSERT_TRUE(idle(first));
    EXPECT_FALSE(first.panel->message()) << first.panel->message().value_or(QString()).toStdString();
    // The index is looked up again because the list is read anew after the save.
    const qsizetype now = indexOf(first.panel->members(), u"label", u"Marc Fotso"_s);
    ASSERT_GE(now, 0);
    QWidget* card = first.panel->memberCards().at(now);
    EXPECT_EQ(card->property("roleLine").toString(), u"Manager · Accès actif ici"_s);
    EXPECT_EQ(card->property("deposits").toString(), u"Réception des dépôts autorisée"_s);

    // The second client still shows Marc's old revision.
    qobject_cast<QAbstractButton*>(second.panel->memberCards().at(marc))->click();
    // This dialog opens on the revision the second panel read before the first client's save.
    auto* stale = dialogOf<StaffAccessDialog>(second);
    ASSERT_TRUE(stale);
    stale->accessSwitch()->click();
    stale->confirmButton()->click();
    // The refusal shows up as the panel's message; afterwards the list has been reloaded and the
    // member appears active from the first client's save.
    ASSERT_TRUE(spinUntil([&] { return second.panel->message().has_value(); }, 30000));
    EXPECT_EQ(*second.panel->message(),
              u"Modification refusée ou effectuée ailleurs. Actualisez avant de réessayer."_s);
    EXPECT_FALSE(second.panel->isBusy());
    const qsizetype reloaded = indexOf(second.panel->members(), u"label", u"Marc Fotso"_s);
    ASSERT_GE(reloaded, 0);
    EXPECT_TRUE(isTrue(second.panel->members().at(reloaded), u"active")) << "the list was read again";
}

// Signs up the invited address through the auth API, reads the invitation once with its token,
// revokes it through the panel, then shows the same read no longer succeeds.
TEST_F(PeopleScreensIntegrationTest, RevokedInvitationNoLongerReads) {
    // Karim signs up with the invited address, so that his link can be read before the revocation.
    const QString karim = u"karim.invite@example.test"_s;
    const QString password = u"Karim-2024!demo"_s;
    const BackendFixture::Reply signedUp =
        backend.api("POST", u"/auth/v1/signup"_s,
                    QJsonDocument(QJsonObject{{u"email"_s, karim}, {u"password"_s, password}})
                        .toJson(QJsonDocument::Compact));
    ASSERT_EQ(signedUp.status, 200) << signedUp.body.toStdString();
    // The signup code is taken from the backend's stored codes, not from a mailbox.
    const std::optional<QString> code = backend.latestCode(karim);
    ASSERT_TRUE(code);
    const BackendFixture::Reply verified = backend.api(
        "POST", u"/auth/v1/verify"_s,
        QJsonDocument(QJsonObject{{u"type"_s, u"signup"_s}, {u"email"_s, karim}, {u"token"_s, *code}})
            .toJson(QJsonDocument::Compact));
    ASSERT_EQ(verified.status, 200) << verified.body.toStdString();
    // The access token from the verify reply is used as the session for both invitation reads.
    const QByteArray session = verified.object().value(u"access_token").toString().toUtf8();
    const QString token = tokenOf(latestLink(karim));
    // The token comes from the newest outbox link for the address and must be 64 characters.
    ASSERT_EQ(token.size(), 64);
    // Before the revocation the read returns status 200.
    ASSERT_EQ(backend.rpc(u"trevando_invite_read_v1"_s, QJsonObject{{u"token"_s, token}}, session).status,
              200);

    Owner& owner = openPanel(u"Ekwa Akwa"_s);
    StaffInvitesSection* section = owner.panel->invitesSection();
    const qsizetype index = indexOf(section->invitations(), u"email", karim);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(section->revokeButton(index));
    section->revokeButton(index)->click();
    auto* confirm = dialogOf<DeliveryConfirmDialog>(owner);
    ASSERT_TRUE(confirm);
    confirm->confirmButton()->click();
    // Again waits for busy to start before waiting for idle, so the check follows the revocation
    // rather than the earlier state.
    ASSERT_TRUE(spinUntil([&] { return section->isBusy(); }, 5000));
    ASSERT_TRUE(idle(owner));
    EXPECT_FALSE(section->message());
    const qsizetype after = indexOf(section->invitations(), u"email", karim);
    ASSERT_GE(after, 0);
    // The card stays in the list, now marked revoked, and has no revoke button any more.
    EXPECT_EQ(section->cards().at(after)->property("line").toString(), u"Superviseur · Révoquée"_s);
    EXPECT_FALSE(section->revokeButton(after));

    // Same token and session as before; any status other than 200 passes.
    const BackendFixture::Reply read =
        backend.rpc(u"trevando_invite_read_v1"_s, QJsonObject{{u"token"_s, token}}, session);
    EXPECT_NE(read.status, 200) << read.body.toStdString();
}
