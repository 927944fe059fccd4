// The workspace body on a scripted backend: the tabs each scope is offered and the one opened first,
// pages made only when their tab is shown, the filter reset rule, the invoice link's "Toutes", the
// pending operation's card, the entry for users without a shop, and the remembered layout.

#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "data/memory_preference_store.h"
#include "navigation/delivery_address_book.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_chip.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/orders/delivery_assignment_filters.h"
#include "presentation/orders/delivery_layout_choice.h"
#include "presentation/orders/delivery_list_row.h"
#include "presentation/workspace/delivery_orders_page.h"
#include "presentation/workspace/delivery_overview_page.h"
#include "presentation/workspace/delivery_workspace_body.h"
#include "presentation/workspace/delivery_workspace_header.h"
#include "presentation/workspace/delivery_workspace_tabs.h"
#include "scripted_delivery_repository.h"
#include "task_runner.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// The same user id goes to every DeliveryWorkspace built here, so the preference keys
// "trevando.pending." and "trevando.list." used below end with it.
const QString kUser = u"user-7"_s;

// Builds a scope in workspace w1 for the given store and names the store "Dépôt " plus its id.
// Each listed right is set to true; rights not listed are absent from the record.
Record scopeOf(const QString& store, std::initializer_list<const char16_t*> rights) {
    Record scope{{u"workspace_id"_s, u"w1"_s},
                 {u"store_id"_s, store},
                 {u"store_name"_s, QString(u"Dépôt "_s + store)},
                 {u"workspace_name"_s, u"Maison Lemaire"_s}};
    for (const char16_t* right : rights)
        scope.insert(QString::fromUtf16(right), true);
    return scope;
}

// Builds a planned, claimable feed row. Without a courier both courier fields are null, which is
// what the unassigned chip selects. With one, the row gets the name "KARIM Benali", which the
// search test finds through lower-case input.
Record order(const QString& id, const QString& invoice, const QString& courier = QString()) {
    Record row{{u"delivery_id"_s, id},
               {u"order_id"_s, QString(u"o-"_s + id)},
               {u"invoice_number"_s, invoice},
               {u"revision"_s, 1},
               {u"status"_s, u"planned"_s},
               {u"can_claim"_s, true},
               {u"courier_name"_s, QJsonValue::Null}};
    if (courier.isEmpty())
        row.insert(u"courier_member_id"_s, QJsonValue::Null);
    else {
        row.insert(u"courier_member_id"_s, courier);
        row.insert(u"courier_name"_s, u"KARIM Benali"_s);
    }
    return row;
}

// The constructor scripts three orders for s1 (only d2 is assigned, to m9), one order for s2, and
// a directory that lists m9. Each test supplies the scopes before calling make.
struct BodyFixture {
    std::shared_ptr<ScriptedDeliveryRepository> repository = std::make_shared<ScriptedDeliveryRepository>();
    std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
    DeliveryAddressBook book;
    std::unique_ptr<DeliveryWorkspace> workspace;
    std::unique_ptr<DeliveryWorkspaceBody> body;

    BodyFixture() {
        repository->feeds.insert(
            u"s1"_s, {order(u"d1"_s, u"F-1"_s), order(u"d2"_s, u"F-2"_s, u"m9"_s), order(u"d3"_s, u"F-3"_s)});
        repository->feeds.insert(u"s2"_s, {order(u"d7"_s, u"F-7"_s)});
        repository->courierRows = {Record{{u"membership_id"_s, u"m9"_s}, {u"display_name"_s, u"Karim"_s}}};
    }
    // The body is released before the workspace because it was built with the workspace's raw
    // pointer. The short spin then lets events queued by the teardown run.
    ~BodyFixture() {
        body.reset();
        workspace.reset();
        spinFor(20);
    }
    // Builds a new workspace and body, shows the body at a fixed size, then starts the workspace
    // and waits for the first read to end. A failed wait is reported, but the body is still
    // returned.
    DeliveryWorkspaceBody& make(DeliveryWorkspace::Link link = {}) {
        workspace = std::make_unique<DeliveryWorkspace>(nullptr, preferences, kUser, link, repository);
        body = std::make_unique<DeliveryWorkspaceBody>(workspace.get(), nullptr, &book);
        body->resize(1000, 900);
        body->show();
        workspace->start();
        EXPECT_TRUE(settle());
        return *body;
    }
    const DeliveryControllerState& state() const { return workspace->controller()->state(); }
    // Spins briefly first so that a follow-up read scheduled after the last one can begin. It then
    // polls until the controller is neither busy nor holding an invalidation.
    bool settle() {
        spinFor(20);
        return spinUntil([this] { return !state().busy && !state().invalidated; });
    }
    DeliveryOrdersPage* orders() const { return body->ordersPage(); }
    QStringList tabs() const {
        QStringList labels;
        for (int i = 0; i < body->tabs()->tabBar()->count(); ++i)
            labels.append(body->tabs()->tabBar()->tabText(i));
        return labels;
    }
    // Spins first so that a filter just changed reaches the page. It then returns the "deliveryId"
    // property of each order widget, in the order the page holds them.
    QStringList shownIds() {
        QStringList ids;
        spinFor(10);
        for (QWidget* widget : orders()->orderWidgets())
            ids.append(widget->property("deliveryId").toString());
        return ids;
    }
};

} // namespace

TEST(DeliveryWorkspaceBody, TabsFollowTheScopeAndPagesAreMadeWhenShown) {
    // Each case maps a set of rights to the tab labels expected, in order, and to the index opened
    // first. In Qt tab text, "&&" shows a single ampersand.
    struct Case {
        std::initializer_list<const char16_t*> rights;
        QStringList tabs;
        int opened;
    };
    const Case cases[] = {
        {{u"can_work_as_courier"}, {u"Commandes"_s, u"Carte"_s}, 0},
        {{u"can_manage", u"can_view_financial"},
         {u"Supervision"_s, u"Commandes"_s, u"Bilan && dépôts"_s, u"Carte"_s, u"Équipe"_s},
         0},
        {{u"can_supervise"}, {u"Supervision"_s, u"Commandes"_s, u"Carte"_s, u"Équipe"_s}, 0},
        {{u"can_assign", u"can_view_financial"},
         {u"Commandes"_s, u"Bilan && dépôts"_s, u"Supervision"_s, u"Carte"_s, u"Équipe"_s},
         0},
    };
    // A new fixture per case keeps one case's address book from choosing the tab opened in the
    // next.
    for (const Case& c : cases) {
        BodyFixture f;
        f.repository->scopes = {scopeOf(u"s1"_s, c.rights)};
        DeliveryWorkspaceBody& body = f.make();
        EXPECT_EQ(f.tabs(), c.tabs);
        EXPECT_EQ(body.tabs()->tabBar()->currentIndex(), c.opened) << "the first tab the first time";
    }

    // A manager: the overview counts every order, and exists only once its tab is shown.
    BodyFixture f;
    // With the voided invoice d4 appended, s1 has four orders. The overview counts all four, while
    // the orders tab, checked below, counts three.
    f.repository->scopes = {scopeOf(u"s1"_s, {u"can_manage", u"can_view_financial"})};
    Record voided = order(u"d4"_s, u"F-4"_s);
    voided.insert(u"invoice_voided"_s, true);
    f.repository->feeds[u"s1"_s].append(voided);
    DeliveryWorkspaceBody& body = f.make();
    ASSERT_NE(body.overviewPage(), nullptr);
    EXPECT_EQ(body.overviewPage()->workspaceHeader()->countLine(),
              u"4 commandes accessibles · Lecture vérifiée"_s);
    EXPECT_TRUE(body.overviewPage()->balanceButton()->isVisibleTo(body.overviewPage()));
    EXPECT_EQ(body.tabs()->page(DeliveryRoute::map), nullptr) << "a hidden tab makes nothing";
    body.tabs()->open(DeliveryRoute::orders);
    EXPECT_EQ(f.orders()->workspaceHeader()->countLine(), u"3 commandes accessibles · Lecture vérifiée"_s)
        << "the orders tab leaves voided invoices out";
    // The overview pointer is kept to prove that the refresh below reuses this page instead of
    // building a new one.
    QWidget* overview = body.overviewPage();
    // Going back to supervision makes the overview current again; its balance button then switches
    // the tab bar to the balance route.
    body.tabs()->open(DeliveryRoute::supervision);
    QTest::mouseClick(body.overviewPage()->balanceButton(), Qt::LeftButton);
    EXPECT_EQ(body.tabs()->currentRoute(), DeliveryRoute::balance);

    // A refresh keeps the tab view; the last visited tab is where a rebuilt view opens.
    const QString key = body.tabs()->key();
    f.workspace->controller()->refresh();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(body.tabs()->key(), key);
    EXPECT_EQ(body.overviewPage(), overview) << "the same page";
    // A fresh book opens index 0 of {orders, balance}. This fixture's book has seen the balance
    // tab, so it opens index 1.
    EXPECT_EQ(BodyFixture().book.initialIndex({DeliveryRoute::orders, DeliveryRoute::balance}), 0);
    EXPECT_EQ(f.book.initialIndex({DeliveryRoute::orders, DeliveryRoute::balance}), 1);
}

TEST(DeliveryWorkspaceBody, FiltersResetOnlyWhenTheShopOrTheRightsChange) {
    BodyFixture f;
    // Two shops with the same right, so switching between them changes the shop but not the
    // rights.
    f.repository->scopes = {scopeOf(u"s1"_s, {u"can_assign"}), scopeOf(u"s2"_s, {u"can_assign"})};
    DeliveryWorkspaceBody& body = f.make();
    body.tabs()->open(DeliveryRoute::orders);
    ASSERT_EQ(f.shownIds(), (QStringList{u"d1"_s, u"d2"_s, u"d3"_s}));

    // Assignment chip, search in lower case with blanks, and a courier from the dashboard.
    f.orders()->assignmentFilters()->chip(DeliveryAssignmentFilter::unassigned)->click();
    // d2 is the only row with a courier, so the unassigned chip leaves d1 and d3.
    EXPECT_EQ(f.shownIds(), (QStringList{u"d1"_s, u"d3"_s}));
    f.orders()->assignmentFilters()->chip(DeliveryAssignmentFilter::all)->click();
    // The search is trimmed and matched against "KARIM Benali" on d2 without regard to case. The
    // chip is set back to all first, so that it does not narrow the result.
    f.orders()->searchField()->lineEdit()->setText(u"  karim "_s);
    EXPECT_EQ(f.shownIds(), (QStringList{u"d2"_s})) << "the courier name is in capitals";
    f.orders()->searchField()->lineEdit()->clear();
    body.openCourier(u"m9"_s);
    EXPECT_EQ(f.shownIds(), (QStringList{u"d2"_s}));
    f.orders()->assignmentFilters()->chip(DeliveryAssignmentFilter::assigned)->click();

    // A refresh of the same shop with the same rights keeps them.
    f.workspace->controller()->refresh();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(body.filters().courier, u"m9"_s);
    EXPECT_EQ(body.filters().assignment, DeliveryAssignmentFilter::assigned);

    // The courier leaves the orders and the directory: back to "all" at the next rebuild.
    f.repository->feeds[u"s1"_s][1] = order(u"d2"_s, u"F-2"_s);
    f.repository->courierRows.clear();
    f.workspace->controller()->refresh();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(body.filters().courier, u"all"_s);
    EXPECT_EQ(body.filters().assignment, DeliveryAssignmentFilter::assigned) << "only the courier goes";

    // Another shop: every filter back to "all", the search kept.
    f.orders()->searchField()->lineEdit()->setText(u"f-"_s);
    f.workspace->controller()->select(f.repository->scopes.at(1));
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(body.filters().assignment, DeliveryAssignmentFilter::all);
    EXPECT_EQ(body.filters().search, u"f-"_s);
    EXPECT_EQ(f.shownIds(), (QStringList{u"d7"_s}));
}

TEST(DeliveryWorkspaceBody, InvoiceLinkPendingOperationAndNoShop) {
    BodyFixture f;
    f.repository->scopes = {scopeOf(u"s1"_s, {u"can_work_as_courier"})};
    // The link names shop s1 and invoice F-2, so the orders page opens narrowed to that invoice,
    // with its line showing.
    DeliveryWorkspaceBody& body =
        f.make({.workspaceId = u"w1"_s, .storeId = u"s1"_s, .invoiceNumber = u"F-2"_s});
    DeliveryOrdersPage* page = f.orders();
    ASSERT_TRUE(page->invoiceLine()->isVisible());
    EXPECT_EQ(page->invoiceLabel()->text(), u"Facture F-2"_s);
    EXPECT_EQ(f.shownIds(), (QStringList{u"d2"_s}));
    // The show-all button clears the invoice narrowing and hides its line, while the shop chosen
    // by the link stays selected.
    QTest::mouseClick(page->showAllButton(), Qt::LeftButton);
    EXPECT_FALSE(page->invoiceLine()->isVisible());
    EXPECT_EQ(f.shownIds(), (QStringList{u"d1"_s, u"d2"_s, u"d3"_s}));
    EXPECT_EQ(textOf(*f.state().scope, u"store_id"), u"s1"_s) << "the link's shop stays";
    EXPECT_FALSE(page->pendingCard()->isVisible());
    EXPECT_FALSE(page->joinBox()->isVisible());
    Q_UNUSED(body);

    // No shop at all: the entry to join one, once the read has ended.
    BodyFixture lone;
    // The scope read is held, and the fixture is built by hand because make would wait for that
    // read to end. No scopes are scripted, so the finished read finds no shop.
    lone.repository->held.insert(u"contexts"_s);
    lone.workspace = std::make_unique<DeliveryWorkspace>(nullptr, lone.preferences, kUser,
                                                         DeliveryWorkspace::Link{}, lone.repository);
    lone.body = std::make_unique<DeliveryWorkspaceBody>(lone.workspace.get(), nullptr, &lone.book);
    lone.body->show();
    lone.workspace->start();
    // Waits until the held read has been requested once, so the checks below see the body while
    // that read is still pending.
    ASSERT_TRUE(spinUntil([&] { return lone.repository->count(u"contexts"_s) == 1; }));
    EXPECT_FALSE(lone.orders()->joinBox()->isVisible()) << "not while the read runs";
    EXPECT_FALSE(lone.orders()->emptyLabel()->isVisible());
    // Releasing the read lets it end with no shop. The join entry then appears, and its button
    // emits joinRequested once per click.
    lone.repository->held.clear();
    ASSERT_TRUE(lone.settle());
    EXPECT_TRUE(lone.orders()->joinBox()->isVisible());
    EXPECT_EQ(lone.orders()->joinButton()->text(), u"Rejoindre avec une invitation"_s);
    QSignalSpy join(lone.body.get(), &DeliveryWorkspaceBody::joinRequested);
    QTest::mouseClick(lone.orders()->joinButton(), Qt::LeftButton);
    EXPECT_EQ(join.count(), 1);
}

TEST(DeliveryWorkspaceBody, PendingOperationCardRetries) {
    BodyFixture f;
    f.repository->scopes = {scopeOf(u"s1"_s, {u"can_work_as_courier"})};
    // A claim request in the form the controller stores: the function name, its parameters
    // including a key, and the two-key scope it was prepared for.
    const Record request{{u"rpc"_s, u"trevando_claim_v1"_s},
                         {u"params"_s, Record{{u"d"_s, u"d1"_s}, {u"k"_s, u"key-1"_s}}},
                         {u"scope"_s, Record{{u"workspace_id"_s, u"w1"_s}, {u"store_id"_s, u"s1"_s}}}};
    // Writing it under the user's pending key before make lets the starting controller load it as
    // the pending mutation, which shows the card with retry enabled.
    ASSERT_TRUE(f.preferences->setText(u"trevando.pending."_s + kUser,
                                       QString::fromUtf8(QJsonDocument(request).toJson())));
    f.make();
    DeliveryOrdersPage* page = f.orders();
    ASSERT_TRUE(f.state().pendingMutation);
    EXPECT_TRUE(page->pendingCard()->isVisible());
    EXPECT_TRUE(page->retryButton()->isEnabled());
    QTest::mouseClick(page->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.repository->executed.size(), 1) << "the stored request, sent again";
}

TEST(DeliveryWorkspaceBody, LayoutIsAppliedAtOnceAndRemembered) {
    BodyFixture f;
    f.repository->scopes = {scopeOf(u"s1"_s, {u"can_work_as_courier"})};
    f.make();
    EXPECT_TRUE(f.body->isCompact()) << "nothing stored: compact";
    ASSERT_TRUE(qobject_cast<DeliveryListRow*>(f.orders()->orderWidget(u"d1"_s)));
    // Choosing cards replaces d1's widget with a card at once and stores false under the user's
    // list key.
    f.orders()->layoutChoice()->cardsButton()->click();
    EXPECT_FALSE(f.body->isCompact());
    EXPECT_TRUE(qobject_cast<DeliveryCard*>(f.orders()->orderWidget(u"d1"_s))) << "applied at once";
    EXPECT_EQ(f.preferences->flag(u"trevando.list."_s + kUser), false);

    // A second fixture shares the first one's preference store and scopes, so its body reads the
    // stored false and starts with cards.
    BodyFixture again;
    again.preferences = f.preferences;
    again.repository->scopes = f.repository->scopes;
    again.make();
    EXPECT_FALSE(again.body->isCompact());
}
