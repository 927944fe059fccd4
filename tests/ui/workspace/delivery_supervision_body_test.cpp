// The balance and supervision screens inside the workspace body on a scripted backend: the balance reads
// only while its tab is shown and once per refresh, the dashboard's chips and couriers lead to the order
// list with the filter set, the toolbar filters the feed, the glance reads the staff once.

#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "data/delivery_staff_repository.h"
#include "data/memory_preference_store.h"
#include "navigation/delivery_address_book.h"
#include "presentation/balance/delivery_converted_summary.h"
#include "presentation/balance/delivery_courier_summary_selector.h"
#include "presentation/balance/delivery_courier_tile.h"
#include "presentation/balance/delivery_period_bar.h"
#include "presentation/balance/delivery_summary_panel.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/glass_dropdown_field.h"
#include "presentation/orders/delivery_workflow_filter.h"
#include "presentation/supervision/delivery_courier_list.h"
#include "presentation/supervision/delivery_courier_roster.h"
#include "presentation/supervision/delivery_supervision_dashboard.h"
#include "presentation/supervision/delivery_supervision_toolbar.h"
#include "presentation/supervision/delivery_team_glance.h"
#include "presentation/workspace/delivery_orders_page.h"
#include "presentation/workspace/delivery_workspace_body.h"
#include "presentation/workspace/delivery_workspace_tabs.h"
#include "scripted_delivery_repository.h"
#include "task_runner.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Feed row whose invoice number is its id and whose order id is "o-<id>". The courier may be null
// for an unassigned order, and financial holds money fields when given.
Record order(const QString& id, const QJsonValue& courier, const QString& status,
             const Record& financial = {}) {
    return Record{{u"delivery_id"_s, id},
                  {u"order_id"_s, QString(u"o-"_s + id)},
                  {u"invoice_number"_s, id},
                  {u"revision"_s, 1},
                  {u"status"_s, status},
                  {u"courier_member_id"_s, courier},
                  {u"courier_name"_s, QJsonValue::Null},
                  {u"financial"_s, financial}};
}

Record courier(const QString& id, const QString& label) {
    return Record{{u"membership_id"_s, id}, {u"label"_s, label}, {u"avatar_url"_s, QJsonValue::Null}};
}

// Counts staff reads and ignores the scope record; each read returns a copy of the same answer.
class ScriptedStaff : public DeliveryStaffRepository {
public:
    int reads = 0;
    Records answer;
    QCoro::Task<Records> members(Record) override {
        ++reads;
        const Records out = answer;
        co_return out;
    }
};

struct Fixture {
    std::shared_ptr<ScriptedDeliveryRepository> repository = std::make_shared<ScriptedDeliveryRepository>();
    std::shared_ptr<ScriptedStaff> staff = std::make_shared<ScriptedStaff>();
    std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
    DeliveryAddressBook book;
    std::unique_ptr<DeliveryWorkspace> workspace;
    std::unique_ptr<DeliveryWorkspaceBody> body;

    Fixture() {
        // A manager scope allowed to assign and to see money, so every supervision screen appears.
        // Its business_day sets the balance's default period.
        Record scope{{u"workspace_id"_s, u"w1"_s},
                     {u"store_id"_s, u"s1"_s},
                     {u"store_name"_s, u"Akwa"_s},
                     {u"workspace_name"_s, u"Maison Ekwa"_s},
                     {u"business_day"_s, u"2024-05-15"_s},
                     {u"can_manage"_s, true},
                     {u"can_assign"_s, true},
                     {u"can_view_financial"_s, true}};
        repository->scopes = {scope};
        // d1 is in transit and d2 delivered for m1, d2 with cash to deposit. d3 is cancelled for
        // m2 and d4 is planned with no courier. The dashboard shows one cash-due and one cancelled
        // order, and Jean's tile reads two orders, one in transit.
        repository->feeds.insert(
            u"s1"_s, {order(u"d1"_s, u"m1"_s, u"in_transit"_s),
                      order(u"d2"_s, u"m1"_s, u"delivered"_s, Record{{u"cash_to_deposit_minor"_s, u"500"_s}}),
                      order(u"d3"_s, u"m2"_s, u"cancelled"_s, Record{{u"cancelled_minor"_s, u"900"_s}}),
                      order(u"d4"_s, QJsonValue::Null, u"planned"_s)});
        // Five couriers: more than four shows the search field, and the balance courier dropdown
        // lists six entries with "all".
        repository->courierRows = {courier(u"m1"_s, u"Jean"_s), courier(u"m2"_s, u"Aïcha"_s),
                                   courier(u"m3"_s, u"Paul"_s), courier(u"m4"_s, u"Rose"_s),
                                   courier(u"m5"_s, u"Youssef"_s)};
        repository->rates = Record{{u"shop_currency"_s, u"XAF"_s}};
        // Two staff rows, one active. The glance's subtitle then reports one supervisor or
        // manager.
        staff->answer = {Record{{u"active"_s, true}}, Record{{u"active"_s, false}}};
    }
    ~Fixture() {
        // The body goes first because it holds the workspace by raw pointer. Both go before the
        // spin, while repository and staff remain alive.
        body.reset();
        workspace.reset();
        spinFor(20);
    }
    DeliveryWorkspaceBody& make() {
        workspace = std::make_unique<DeliveryWorkspace>(nullptr, preferences, u"u1"_s,
                                                        DeliveryWorkspace::Link{}, repository);
        // The staff repository must be set before the body is built and the workspace started.
        workspace->setStaffRepository(staff);
        body = std::make_unique<DeliveryWorkspaceBody>(workspace.get(), nullptr, &book);
        body->resize(1100, 900);
        body->show();
        workspace->start();
        // EXPECT rather than ASSERT, since the helper returns a reference.
        EXPECT_TRUE(settle());
        return *body;
    }
    const DeliveryControllerState& state() const { return workspace->controller()->state(); }
    bool settle() {
        spinFor(20);
        return spinUntil([this] { return !state().busy && !state().invalidated; });
    }
    QStringList shownIds() {
        QStringList ids;
        // The short spin lets the orders page lay out again after a filter change before ids are
        // read.
        spinFor(10);
        for (QWidget* widget : body->ordersPage()->orderWidgets())
            ids.append(widget->property("deliveryId").toString());
        return ids;
    }
    void refresh() {
        workspace->controller()->refresh();
        EXPECT_TRUE(settle());
        spinFor(20);
    }
};

} // namespace

TEST(DeliverySupervisionScreens, BalanceReadsOnlyWhileShownAndOncePerRefresh) {
    Fixture f;
    DeliveryWorkspaceBody& body = f.make();
    // None from the start: the balance tab was never shown.
    EXPECT_EQ(f.repository->count(u"dashboard:s1"_s), 0) << "the balance tab was never shown";
    f.refresh();
    EXPECT_EQ(f.repository->count(u"rates:s1"_s), 0);

    body.tabs()->open(DeliveryRoute::balance);
    ASSERT_NE(body.summaryPanel(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return f.repository->count(u"dashboard:s1"_s) == 1; }));
    // Opening the tab reads the dashboard and the rates once each.
    EXPECT_EQ(f.repository->count(u"rates:s1"_s), 1);
    // The period of the scope's business day, all couriers.
    EXPECT_EQ(f.repository->dashboardCalls.last().value(u"first_day"), u"2024-05-15"_s);
    EXPECT_EQ(f.repository->dashboardCalls.last().value(u"courier"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(body.summaryPanel()->titleLabel()->text(), u"Bilan des ventes & remises"_s);

    f.refresh();
    ASSERT_TRUE(spinUntil([&] { return f.repository->count(u"dashboard:s1"_s) == 2; }));
    EXPECT_EQ(f.repository->count(u"rates:s1"_s), 2);

    // Another tab: refreshes read nothing for the balance.
    body.tabs()->open(DeliveryRoute::orders);
    f.refresh();
    f.refresh();
    // Two refreshes on another tab leave the count at 2, and going back to balance reads once
    // more, for 3.
    EXPECT_EQ(f.repository->count(u"dashboard:s1"_s), 2);

    // "Tout" from the period bar: the controller's period, then the dashboard without days.
    body.tabs()->open(DeliveryRoute::balance);
    ASSERT_TRUE(spinUntil([&] { return f.repository->count(u"dashboard:s1"_s) == 3; }));
    ASSERT_TRUE(f.settle());
    // After "Tout", summaryDay becomes "all" and the next dashboard call has a null first_day.
    QTest::mouseClick(body.summaryPanel()->periodBar()->chips().at(4), Qt::LeftButton);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.state().summaryDay, std::optional<QString>(u"all"_s));
    ASSERT_TRUE(spinUntil([&] { return f.repository->dashboardCalls.last().value(u"first_day").isNull(); }));

    // The courier of the balance.
    GlassDropdownField* couriers = body.summaryPanel()->courierField();
    // One "all" entry plus the five couriers.
    ASSERT_EQ(couriers->entries().size(), 6);
    EXPECT_EQ(couriers->entries().at(0).text, u"Tous les livreurs"_s);
    couriers->setValue(u"m1"_s);
    // Sets both the field and the controller, so the test does not depend on the field forwarding
    // the choice.
    f.workspace->controller()->selectSummaryCourier(u"m1"_s);
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(spinUntil([&] { return f.repository->dashboardCalls.last().value(u"courier") == u"m1"_s; }));
}

TEST(DeliverySupervisionScreens, DashboardChipsAndCouriersOpenTheOrderListFiltered) {
    Fixture f;
    DeliveryWorkspaceBody& body = f.make();
    body.tabs()->open(DeliveryRoute::supervision);
    auto* dashboard = body.overviewPage()->findChild<DeliverySupervisionDashboard*>();
    ASSERT_NE(dashboard, nullptr);
    QStringList chips;
    for (DeliveryChip* chip : dashboard->moneyChips())
        chips.append(chip->text());
    // One cash-due order (d2) and one cancelled order (d3); nothing counts as a sale to confirm or
    // a deposit received.
    EXPECT_EQ(chips,
              (QStringList{u"Ventes à confirmer · 0"_s, u"Ventes confirmées · 0"_s,
                           u"Espèces à déposer · 1"_s, u"Dépôts reçus · 0"_s, u"Montants annulés · 1"_s}));
    EXPECT_EQ(dashboard->couriersTitle()->text(), u"Livreurs actifs · 5"_s);
    DeliveryCourierList* list = dashboard->courierList();
    EXPECT_TRUE(list->searchField()->isVisible()) << "more than four couriers";
    ASSERT_EQ(list->visibleTiles().size(), 5);
    EXPECT_EQ(list->visibleTiles().at(0)->subtitle(), u"2 commande(s) · 1 en livraison · 0 annulée(s)"_s);
    // A leading space and capitals still match only "Aïcha", so the search must ignore both.
    list->searchField()->lineEdit()->setText(u" AÏ"_s);
    ASSERT_EQ(list->visibleTiles().size(), 1);
    EXPECT_EQ(list->visibleTiles().at(0)->title(), u"Aïcha"_s);
    spinFor(20); // the list laid out again

    // The courier tile opens the orders tab filtered to her: only d3.
    QTest::mouseClick(list->visibleTiles().at(0), Qt::LeftButton);
    EXPECT_EQ(body.tabs()->currentRoute(), DeliveryRoute::orders);
    EXPECT_EQ(f.shownIds(), QStringList{u"d3"_s});

    body.tabs()->open(DeliveryRoute::supervision);
    QTest::mouseClick(dashboard->moneyChips().at(2), Qt::LeftButton);
    EXPECT_EQ(body.tabs()->currentRoute(), DeliveryRoute::orders);
    // The cash chip sets the money filter and resets the courier filter to all, so only d2 shows.
    EXPECT_EQ(body.filters().money, DeliveryFinancialFilter::cashDue);
    EXPECT_EQ(body.filters().courier, u"all"_s);
    EXPECT_EQ(f.shownIds(), QStringList{u"d2"_s});
    EXPECT_EQ(body.supervisionToolbar()->moneyField()->value().toInt(),
              int(DeliveryFinancialFilter::cashDue));
}

TEST(DeliverySupervisionScreens, ToolbarGlanceAndRoster) {
    Fixture f;
    DeliveryWorkspaceBody& body = f.make();
    body.tabs()->open(DeliveryRoute::orders);
    DeliverySupervisionToolbar* toolbar = body.supervisionToolbar();
    ASSERT_TRUE(toolbar->isVisible());
    // The toolbar hosts the orders page's own workflow filter widget, the same pointer.
    EXPECT_EQ(toolbar->workflowFilter(), body.ordersPage()->workflowFilter()) << "hosted by the toolbar";
    EXPECT_TRUE(toolbar->moneyField()->isVisible());
    QStringList keys;
    for (const GlassDropdownEntry& entry : toolbar->courierField()->entries())
        keys.append(entry.value.toString());
    EXPECT_EQ(keys.first(), u"all"_s);
    EXPECT_TRUE(keys.contains(u"unassigned"_s));
    EXPECT_TRUE(keys.contains(u"m5"_s));

    // The signals are emitted directly; the filters combine, so m1 then cashDue leaves only d2.
    Q_EMIT toolbar->courierChosen(u"m1"_s);
    EXPECT_EQ(f.shownIds(), (QStringList{u"d1"_s, u"d2"_s}));
    Q_EMIT toolbar->moneyChosen(DeliveryFinancialFilter::cashDue);
    EXPECT_EQ(f.shownIds(), QStringList{u"d2"_s});
    Q_EMIT toolbar->courierChosen(u"unassigned"_s);
    // Unassigned with all money leaves d4, the one order with a null courier.
    Q_EMIT toolbar->moneyChosen(DeliveryFinancialFilter::all);
    EXPECT_EQ(f.shownIds(), QStringList{u"d4"_s});
    EXPECT_EQ(toolbar->courierField()->value().toString(), u"unassigned"_s);

    // The glance reads the staff once, and a refresh does not read it again.
    DeliveryTeamGlance* glance = body.teamGlance();
    ASSERT_TRUE(glance->isVisible());
    // The staff count arrives from an asynchronous read, so the test waits for it.
    ASSERT_TRUE(spinUntil([&] { return glance->staffCount().has_value(); }));
    // Five couriers from courierRows; d1 is the one order in delivery.
    EXPECT_EQ(glance->subtitle()->text(), u"5 livreurs · 1 en livraison · 1 superviseur / manager"_s);
    f.refresh();
    // A refresh does not read the staff again.
    EXPECT_EQ(f.staff->reads, 1);

    QTest::mouseClick(glance->teamButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return body.tabs()->currentRoute() == DeliveryRoute::couriers; }));
    DeliveryCourierRoster* roster = body.courierRoster();
    ASSERT_NE(roster, nullptr);
    EXPECT_EQ(roster->titleLabel()->text(), u"Livreurs · 5"_s);
    QStringList subtitles;
    for (DeliveryCourierTile* tile : roster->courierList()->visibleTiles())
        subtitles.append(tile->subtitle());
    // Only Jean has an order in progress: d1 counts, while d2 delivered and Aïcha's cancelled d3
    // do not.
    EXPECT_EQ(subtitles, (QStringList{u"1 commande en cours"_s, u"Aucune commande en cours"_s,
                                      u"Aucune commande en cours"_s, u"Aucune commande en cours"_s,
                                      u"Aucune commande en cours"_s}));
    spinFor(20); // the new page laid out
    // A roster tile opens the orders tab with that courier's filter.
    QTest::mouseClick(roster->courierList()->visibleTiles().at(0), Qt::LeftButton);
    EXPECT_EQ(body.tabs()->currentRoute(), DeliveryRoute::orders);
    EXPECT_EQ(body.filters().courier, u"m1"_s);
}
