// The balance and supervision screens against the local backend with the demo seed (clock frozen at
// 2024-05-15T12:00:00Z): the balance in a display currency (S12), today's "À déposer" after a partial
// deposit (S8), a supervisor filtering the feed with the toolbar, and the demo couriers' pictures.

#include "application/delivery_avatar_loader.h"
#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "backend_fixture.h"
#include "data/memory_preference_store.h"
#include "domain/money/delivery_money.h"
#include "presentation/balance/delivery_converted_summary.h"
#include "presentation/balance/delivery_courier_summary_selector.h"
#include "presentation/balance/delivery_courier_tile.h"
#include "presentation/balance/delivery_metric_grid.h"
#include "presentation/balance/delivery_summary_panel.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/glass_dropdown_field.h"
#include "presentation/orders/delivery_assignment_filters.h"
#include "presentation/shell/navigator.h"
#include "presentation/supervision/delivery_supervision_toolbar.h"
#include "presentation/workspace/delivery_orders_page.h"
#include "presentation/workspace/delivery_page.h"
#include "presentation/workspace/delivery_workspace_body.h"
#include "presentation/workspace/delivery_workspace_tabs.h"
#include "task_runner.h"

#include <QJsonArray>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Every test signs in through real BackendClient objects and shows real windows. Clients and
// windows are held by unique_ptr in vectors, so the references handed out stay valid as more are
// added.
class BalanceScreensIntegrationTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Windows are cleared first, while the clients their pages were built on still exist. The
        // short spin then gives the event loop time before the fixture's members are destroyed.
        windows.clear();
        spinFor(50);
    }

    BackendClient& signedIn(const QString& email) {
        // Every client gets its own in-memory secret store, so users signed in during one test do
        // not share a store.
        BackendOptions options;
        options.secretStore = std::make_shared<MemorySecretStore>();
        clients.push_back(std::make_unique<BackendClient>(&http, options));
        BackendClient& client = *clients.back();
        // Initialization and sign-in are only EXPECTed. A failure is reported, but the client is
        // still returned and the test goes on.
        EXPECT_TRUE(succeeded(
            run(client.initialize(QUrl(backend.url()), QString::fromUtf8(backend.publishableKey())))));
        EXPECT_FALSE(valueOf(run(client.auth().signInWithPassword(email, backend.demoPassword())))
                         .accessToken.isEmpty());
        return client;
    }

    // The user's delivery page on a shop, once its refresh has ended.
    DeliveryPage& openPage(const QString& email, const QString& storeName,
                           std::shared_ptr<PreferenceStore> preferences = {}) {
        BackendClient& client = signedIn(email);
        const QString userId = client.auth().currentUser()->id;
        // The workspace gets this client, the optional preference store and the signed-in user's
        // id, and a null preferences pointer is passed on as given. The page is handed to a
        // Navigator kept in windows, and the returned reference points at that page.
        auto* page = new DeliveryPage(new DeliveryWorkspace(&client, std::move(preferences), userId, {}));
        windows.push_back(std::make_unique<Navigator>(page));
        // A fixed size and an actual show() let the page lay out, and Qt only reports a widget as
        // visible once its window is shown.
        windows.back()->resize(1280, 720);
        windows.back()->show();
        const DeliveryControllerState& state = page->controller()->state();
        // Both conditions are needed: refreshedAt marks that a refresh has happened, and !busy
        // that none is still running.
        EXPECT_TRUE(spinUntil([&] { return state.refreshedAt && !state.busy; }, 30000));
        // When the controller opened on another shop, every scope whose store_name matches is
        // selected in turn, so the last match wins. With no match the wait below runs out, its
        // EXPECT fails and the page is returned anyway.
        if (textOf(state.scope.value_or(Record()), u"store_name") != storeName) {
            for (const Record& scope : state.scopes) {
                if (textOf(scope, u"store_name") == storeName)
                    page->controller()->select(scope);
            }
            // The wait needs both the requested shop as scope and the end of the load that
            // selecting it started, so the figures read next belong to that shop.
            EXPECT_TRUE(spinUntil(
                [&] {
                    return !state.busy && textOf(state.scope.value_or(Record()), u"store_name") == storeName;
                },
                30000));
        }
        return *page;
    }

    // Returns true once the controller has no load running and no pending invalidation, and false
    // if that takes over 30 s. Callers ASSERT on it after each change of day, courier or shop.
    static bool settled(DeliveryPage& page) {
        const DeliveryControllerState& state = page.controller()->state();
        return spinUntil([&] { return !state.busy && !state.invalidated; }, 30000);
    }

    // The balance tab shown and its figures loaded for the controller's current state.
    static DeliveryConvertedSummary* balance(DeliveryPage& page) {
        // The tab is opened before the panel is looked up. A missing panel comes back as nullptr
        // for the caller's ASSERT.
        page.body()->tabs()->open(DeliveryRoute::balance);
        DeliverySummaryPanel* panel = page.body()->summaryPanel();
        if (!panel)
            return nullptr;
        DeliveryConvertedSummary* summary = panel->summary();
        // Requiring loadsStarted() > 0 keeps the wait from passing before any load has begun, when
        // isLoading() is already false.
        EXPECT_TRUE(spinUntil([&] { return summary->loadsStarted() > 0 && !summary->isLoading(); }, 30000));
        return summary;
    }

    // Returns the text of one amount label of the metric grid. The tests read index 1 for deposits
    // and index 5 for cancellations, as their expected values show.
    static QString tile(DeliveryConvertedSummary* summary, int index) {
        return summary->grid()->amountLabels().at(index)->text();
    }

    // Returns the courier group card titles in the order the summary holds them.
    static QStringList groupTitles(DeliveryConvertedSummary* summary) {
        QStringList titles;
        for (DeliveryCourierTile* card : summary->groupCards())
            titles.append(card->title());
        return titles;
    }

    // The backend fixture is shared by the whole run. Members are destroyed in reverse order, so
    // http outlives every client that was built on it.
    BackendFixture& backend = BackendFixture::instance();
    HttpClient http;
    std::vector<std::unique_ptr<BackendClient>> clients;
    std::vector<std::unique_ptr<Navigator>> windows;
};

} // namespace

TEST_F(BalanceScreensIntegrationTest, DisplayCurrencyPeriodsAndCourier) {
    // One preference store is shared by every page this test opens, so a choice made on one page
    // is read by the next one.
    auto preferences = std::make_shared<MemoryPreferenceStore>();
    DeliveryPage& page = openPage(u"clarisse.owner@example.test"_s, u"Ekwa Bastos"_s, preferences);
    // "all" widens the balance to every day before the tab is shown.
    page.controller()->selectSummaryDay(u"all"_s);
    ASSERT_TRUE(settled(page));
    DeliveryConvertedSummary* summary = balance(page);
    ASSERT_NE(summary, nullptr);
    // If the summary failed to load, the error label's text is printed.
    ASSERT_FALSE(summary->errorLabel()->isVisible()) << summary->errorLabel()->text().toStdString();
    EXPECT_EQ(summary->displayCurrency(), std::optional<QString>(u"XAF"_s));
    EXPECT_EQ(summary->missingLabel()->text(), u"Sans taux Taluvra, non inclus : NGN"_s);
    // The deposits figure in XAF is kept to show that switching currency changes it.
    const QString xafDeposits = tile(summary, 1);

    // EUR converts at 655.957 and is remembered for the workspace.
    summary->chooseCurrency(u"EUR"_s);
    EXPECT_EQ(summary->displayCurrency(), std::optional<QString>(u"EUR"_s));
    EXPECT_NE(tile(summary, 1), xafDeposits);
    // The preference key is a fixed prefix followed by the workspace id, so the choice belongs to
    // the workspace rather than to one shop.
    const QString workspaceId = textOf(*page.controller()->state().scope, u"workspace_id");
    EXPECT_EQ(preferences->text(u"trevando.summary.currency.v1."_s + workspaceId),
              std::optional<QString>(u"EUR"_s));
    // B04's 125,00 EUR deposited are among them as they are; XAF deposits are converted.
    const QString eurDeposits = tile(summary, 1);

    // A restart: the same choice.
    windows.clear();
    spinFor(50);
    // The new page reads the same preference store the destroyed page wrote to, as a restart of
    // the program would.
    DeliveryPage& again = openPage(u"clarisse.owner@example.test"_s, u"Ekwa Bastos"_s, preferences);
    again.controller()->selectSummaryDay(u"all"_s);
    ASSERT_TRUE(settled(again));
    DeliveryConvertedSummary* restarted = balance(again);
    ASSERT_NE(restarted, nullptr);
    EXPECT_EQ(restarted->displayCurrency(), std::optional<QString>(u"EUR"_s));
    // The same currency and the same conversion must give exactly the same text as before the
    // restart.
    EXPECT_EQ(tile(restarted, 1), eurDeposits);

    // Shop A, "Hier": A15 deposited 22 000 and A20 cancelled 4 500, in XAF.
    DeliveryPage& shopA = openPage(u"clarisse.owner@example.test"_s, u"Ekwa Akwa"_s, preferences);
    // A single day replaces "all", and the expected amounts are the seed's figures for that day.
    shopA.controller()->selectSummaryDay(u"2024-05-14"_s);
    ASSERT_TRUE(settled(shopA));
    DeliveryConvertedSummary* yesterday = balance(shopA);
    ASSERT_NE(yesterday, nullptr);
    // The preference is per workspace: Shop A is in the same one, hence EUR; back to XAF.
    yesterday->chooseCurrency(u"XAF"_s);
    // With XAF chosen the amounts are not converted. Formatting them with deliveryMoneyText keeps
    // the test independent of the number format.
    EXPECT_EQ(tile(yesterday, 1), deliveryMoneyText(u"22000", u"XAF"));
    EXPECT_EQ(tile(yesterday, 5), deliveryMoneyText(u"4500", u"XAF"));
    // Before the courier filter is applied, the demo courier's group appears among the others.
    const QStringList allGroups = groupTitles(yesterday);
    EXPECT_TRUE(allGroups.contains(u"Jean Mbarga"_s)) << allGroups.join(u", "_s).toStdString();

    // Courier Jean: only his group.
    QString jean;
    // The courier filter takes a membership id, which is looked up by label in the controller's
    // courier list. An unloaded list counts as empty.
    for (const Record& row : shopA.controller()->state().couriers.value_or(Records()))
        if (textOf(row, u"label") == u"Jean Mbarga")
            jean = textOf(row, u"membership_id");
    ASSERT_FALSE(jean.isEmpty());
    // The load count is taken before the change, so the wait below needs a new load to have run
    // rather than the one already finished.
    const int loads = yesterday->loadsStarted();
    shopA.controller()->selectSummaryCourier(jean);
    ASSERT_TRUE(settled(shopA));
    ASSERT_TRUE(
        spinUntil([&] { return yesterday->loadsStarted() > loads && !yesterday->isLoading(); }, 30000));
    // With the filter on, only that courier's group card remains.
    EXPECT_EQ(groupTitles(yesterday), QStringList{u"Jean Mbarga"_s});
    // The panel's courier field must hold the same membership id the controller was given.
    EXPECT_EQ(shopA.body()->summaryPanel()->courierField()->value().toString(), jean);
}

TEST_F(BalanceScreensIntegrationTest, TodaysCashToDepositAfterAPartialDeposit) {
    // The supervisor's access token lets the command below go straight to the backend instead of
    // through the screens.
    const QByteArray ines = backend.accessToken(u"ines.supervisor@example.test"_s);
    // The order's id, workspace and current revision are read from the database, so the command
    // targets its present state.
    const QString delivery =
        backend.sqlValue(u"select id from ardisto.deliveries where invoice_number = 'AKW-1012'"_s);
    const QString workspace =
        backend.sqlValue(u"select workspace_id from ardisto.deliveries where invoice_number = 'AKW-1012'"_s);
    const QString revision =
        backend.sqlValue(u"select revision from ardisto.deliveries where invoice_number = 'AKW-1012'"_s);
    // The newest cash declaration of that order, by event sequence, is the one this receipt
    // confirms.
    const QString declaration = backend.sqlValue(
        u"select e.id from ardisto.delivery_events e join ardisto.deliveries d on d.id = e.delivery_id"
        " where d.invoice_number = 'AKW-1012' and e.kind = 'cash_declared' order by e.seq desc limit 1"_s);
    // A cash receipt of 2 000 XAF, in minor units, is recorded against that declaration and sent
    // as the supervisor.
    const BackendFixture::Reply confirmed =
        backend.rpc(u"trevando_command_v1"_s,
                    QJsonObject{{u"w"_s, workspace},
                                {u"d"_s, delivery},
                                {u"r"_s, revision.toLongLong()},
                                {u"k"_s, u"balance-s8-1"_s},
                                {u"kind"_s, u"cash_received"_s},
                                {u"data"_s, QJsonObject{{u"declaration_id"_s, declaration},
                                                        {u"amount_minor"_s, 2000},
                                                        {u"currency_code"_s, u"XAF"_s}}},
                                {u"reason"_s, u"Inès Mansour"_s}},
                    ines);
    // The response body is printed if the backend refuses the command.
    ASSERT_EQ(confirmed.status, 200) << confirmed.body.toStdString();

    // The page opens only after the receipt and no day is chosen, so the balance already includes
    // the receipt.
    DeliveryPage& page = openPage(u"ines.supervisor@example.test"_s, u"Ekwa Akwa"_s);
    DeliveryConvertedSummary* today = balance(page);
    ASSERT_NE(today, nullptr);
    ASSERT_FALSE(today->errorLabel()->isVisible());
    // The courier's card must end with 3 000 XAF still to deposit, the amount left after the 2 000
    // just received.
    const QString expected = deliveryMoneyText(u"3000", u"XAF") + u" à déposer"_s;
    bool found = false;
    for (DeliveryCourierTile* card : today->groupCards()) {
        // The subtitle may begin with other text, so only its ending is compared.
        if (card->title() == u"Aïcha Bello") {
            found = true;
            EXPECT_TRUE(card->subtitle().endsWith(expected)) << card->subtitle().toStdString();
        }
    }
    // This catches a missing card, which the loop alone would pass silently.
    EXPECT_TRUE(found);
}

TEST_F(BalanceScreensIntegrationTest, SupervisorFiltersTheFeedAndSeesDemoPictures) {
    DeliveryPage& page = openPage(u"ines.supervisor@example.test"_s, u"Ekwa Akwa"_s);
    DeliveryWorkspaceBody* body = page.body();
    // The orders tab is opened first, and the test waits until the supervision toolbar is actually
    // shown.
    body->tabs()->open(DeliveryRoute::orders);
    DeliverySupervisionToolbar* toolbar = body->supervisionToolbar();
    const DeliveryControllerState& state = page.controller()->state();
    ASSERT_TRUE(spinUntil([&] { return toolbar->isVisible(); }));
    QString jean;
    std::optional<QString> avatar;
    // Collects the demo courier's membership id and avatar URL. avatar stays empty when avatar_url
    // is not a string, and the ASSERT further down then fails.
    for (const Record& row : state.couriers.value_or(Records())) {
        if (textOf(row, u"label") == u"Jean Mbarga") {
            jean = textOf(row, u"membership_id");
            if (row.value(u"avatar_url").isString())
                avatar = row.value(u"avatar_url").toString();
        }
    }
    ASSERT_FALSE(jean.isEmpty());
    // Each count is taken after a short spin, so the page has applied the last filter before its
    // orders are counted.
    const auto shown = [&] {
        spinFor(20);
        return body->ordersPage()->orderCount();
    };
    // Every order, whatever the assignment chip the user's role opens with.
    body->ordersPage()->assignmentFilters()->chip(DeliveryAssignmentFilter::all)->click();
    const qsizetype all = shown();

    // The toolbar's signals are emitted directly, as its controls would emit them when the user
    // picks a courier.
    Q_EMIT toolbar->courierChosen(jean);
    const qsizetype jeans = shown();
    // The demo courier must have some orders, but not all of them.
    EXPECT_GT(jeans, 0);
    EXPECT_LT(jeans, all);
    // Each order still shown is matched to the controller's row through its deliveryId property,
    // and that row must carry the chosen courier. A widget with no matching row is not checked.
    for (QWidget* widget : body->ordersPage()->orderWidgets()) {
        const QString id = widget->property("deliveryId").toString();
        for (const Record& row : state.deliveries) {
            if (textOf(row, u"delivery_id") == id) {
                EXPECT_EQ(textOf(row, u"courier_member_id"), jean);
            }
        }
    }
    // The money filter narrows the courier filter that is still in force, so its count cannot
    // exceed that courier's.
    Q_EMIT toolbar->moneyChosen(DeliveryFinancialFilter::cashDue);
    const qsizetype due = shown();
    EXPECT_GE(due, 1); // A13: 10 000 still to deposit
    EXPECT_LE(due, jeans);
    // Resetting both filters must bring back exactly the full count.
    Q_EMIT toolbar->courierChosen(u"all"_s);
    Q_EMIT toolbar->moneyChosen(DeliveryFinancialFilter::all);
    EXPECT_EQ(shown(), all);

    // The demo picture of Jean, served by the local gateway, through the loader's rules.
    ASSERT_TRUE(avatar);
    EXPECT_TRUE(avatar->startsWith(backend.url() + u"/avatars/"_s)) << avatar->toStdString();
    // The loader is given the shared HTTP client and the backend's host name.
    DeliveryAvatarLoader loader(&http, QUrl(backend.url()).host());
    loader.request(*avatar);
    // Waits up to 15 s for the picture to arrive, then checks that it is a non-null image and that
    // some bytes were actually fetched.
    ASSERT_TRUE(spinUntil([&] { return loader.picture(*avatar).has_value(); }, 15000));
    EXPECT_FALSE(loader.picture(*avatar)->isNull());
    EXPECT_GT(loader.bytesFetched(), 0);
}
