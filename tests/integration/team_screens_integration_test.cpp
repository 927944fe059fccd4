// The team tab against the local backend: an owner's delivery settings (new terms made, chosen and saved; a
// save from a second client in between refused after the reload) and the owner enrolling his own profile as
// a courier, whose courier actions then show on the orders.

#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "backend_fixture.h"
#include "data/delivery_rpc.h"
#include "integration_shop.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_confirm_dialog.h"
#include "presentation/controls/delivery_expandable_card.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/orders/delivery_card.h"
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
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

class TeamScreensIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override { shop = IntegrationShop::create(backend, u"Intégration équipe"_s); }
    void TearDown() override {
        windows.clear();
        spinFor(50);
    }

    BackendClient& signedIn() {
        BackendOptions options;
        options.secretStore = std::make_shared<MemorySecretStore>();
        clients.push_back(std::make_unique<BackendClient>(&http, options));
        BackendClient& client = *clients.back();
        EXPECT_TRUE(succeeded(
            run(client.initialize(QUrl(backend.url()), QString::fromUtf8(backend.publishableKey())))));
        EXPECT_FALSE(valueOf(run(client.auth().signInWithPassword(shop.ownerEmail, shop.password)))
                         .accessToken.isEmpty());
        return client;
    }

    // The owner's delivery page in a window, on the team tab, once its first refresh has ended.
    DeliveryPage& openTeam() {
        BackendClient& client = signedIn();
        auto* page = new DeliveryPage(new DeliveryWorkspace(&client, {}, shop.ownerId, {}));
        windows.push_back(std::make_unique<Navigator>(page));
        windows.back()->resize(1280, 900);
        windows.back()->show();
        EXPECT_TRUE(settled(*page));
        page->body()->tabs()->open(DeliveryRoute::couriers);
        spinFor(30);
        return *page;
    }

    static bool settled(DeliveryPage& page) {
        const DeliveryControllerState& state = page.controller()->state();
        return spinUntil([&] { return state.refreshedAt && !state.busy && !state.invalidated; }, 30000);
    }

    Navigator& window() const { return *windows.back(); }

    template <typename Dialog> Dialog* dialog() const {
        if (!spinUntil([&] { return qobject_cast<Dialog*>(window().topDialog()) != nullptr; }, 10000))
            return nullptr;
        return qobject_cast<Dialog*>(window().topDialog());
    }

    static bool idle(OwnerDeliverySettingsSection* section) {
        return spinUntil([&] { return !section->isBusy() && section->setup().has_value(); }, 30000);
    }

    BackendFixture& backend = BackendFixture::instance();
    HttpClient http;
    IntegrationShop shop;
    std::vector<std::unique_ptr<BackendClient>> clients;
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
    ASSERT_TRUE(idle(section)) << section->placeholderText().toStdString();
    EXPECT_EQ(section->setup()->revision, -1) << "a new shop has no settings";
    section->manualTermsCard()->setExpanded(true);
    OwnerDeliverySettings* terms = section->manualTerms();
    EXPECT_FALSE(terms->saveButton()->isEnabled());

    // A country the backend refuses, then a lower-case one sent in upper case.
    terms->createTermsButton()->click();
    auto* create = dialog<DeliveryTermsDialog>();
    ASSERT_NE(create, nullptr);
    create->zoneField()->setText(u"Zone Essai"_s);
    create->countryField()->setText(u"c"_s);
    create->cityField()->setText(u"Douala"_s);
    create->createButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !create->error().isEmpty(); }, 30000));
    EXPECT_EQ(create->error(), u"Vérifiez les champs et vos droits."_s);
    create->countryField()->setText(u"cm"_s);
    create->createButton()->click();
    ASSERT_TRUE(spinUntil([&] { return section->chosenRate().has_value() && !section->isBusy(); }, 30000));
    const QString rateId = *section->chosenRate();
    EXPECT_EQ(backend.sqlValue(
                  u"select country_code || ' ' || label from ardisto.delivery_rates where id = $1::uuid"_s,
                  {rateId}),
              u"CM Zone Essai"_s);
    EXPECT_EQ(backend.sqlValue(u"select count(*) from ardisto.delivery_settings where store_id = $1::uuid"_s,
                               {shop.store}),
              u"0"_s)
        << "chosen, not saved";

    ASSERT_TRUE(terms->saveButton()->isEnabled());
    terms->saveButton()->click();
    ASSERT_TRUE(spinUntil(
        [&] { return section->setup() && section->setup()->revision == 1 && !section->isBusy(); }, 30000));
    EXPECT_TRUE(section->error().isEmpty());
    EXPECT_EQ(section->chosenRate(), rateId);

    // A second client of the owner saves meanwhile: this screen still holds revision 1.
    BackendClient& other = signedIn();
    const DeliveryRpc rpc = backendDeliveryRpc(other);
    const QJsonObject params{{u"w"_s, shop.workspace},
                             {u"s"_s, shop.store},
                             {u"rate"_s, rateId},
                             {u"enabled"_s, true},
                             {u"r"_s, 1}};
    const Outcome<QJsonValue> saved = run(rpc(u"trevando_setup_save_v1"_s, params, std::nullopt));
    ASSERT_TRUE(saved.done && !saved.error);

    terms->admissionBox()->click();
    terms->saveButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !section->error().isEmpty() && !section->isBusy(); }, 30000));
    EXPECT_EQ(section->error(), u"Configuration refusée ou modifiée."_s);
    EXPECT_EQ(section->setup()->revision, 2) << "the reloaded values";
    EXPECT_TRUE(section->setup()->manualTerms);
}

TEST_F(TeamScreensIntegrationTest, AnOwnerEnrolledAsCourierSeesTheCourierActions) {
    const QString order = shop.addOrder(backend, u"EQ-1"_s);
    DeliveryPage& page = openTeam();
    DeliveryTeamPanel* team = page.body()->teamPanel();
    ASSERT_NE(team, nullptr);
    OwnerCourierCard* card = team->ownerCourierCard();
    ASSERT_FALSE(card->isActive());

    card->activateButton()->click();
    auto* confirm = dialog<DeliveryConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    confirm->confirmButton()->click();
    ASSERT_TRUE(spinUntil([&] { return card->isActive() && !card->isBusy(); }, 30000))
        << card->subtitle().toStdString();

    const DeliveryControllerState& state = page.controller()->state();
    ASSERT_TRUE(spinUntil(
        [&] { return !state.busy && state.scope && isTrue(*state.scope, u"can_work_as_courier"); }, 30000));
    page.body()->tabs()->open(DeliveryRoute::orders);
    emit page.body()->ordersPage()->compactChosen(false);
    EXPECT_TRUE(spinUntil(
        [&] {
            auto* widget = qobject_cast<DeliveryCard*>(page.body()->ordersPage()->orderWidget(order));
            auto* claim = widget ? widget->findChild<DeliveryButton*>(u"take-delivery"_s) : nullptr;
            return claim && claim->isVisible();
        },
        30000))
        << "the claim button of a courier";
}
