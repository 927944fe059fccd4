// The workspace screens against the local backend: the tabs each role is offered, and a colleague's claim
// that reaches an open orders tab through the realtime signals and repaints that one order, leaving the
// scroll position, the unfolded rows and every other row widget as they were.
#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "backend_fixture.h"
#include "data/delivery_repository.h"
#include "data/delivery_signals.h"
#include "data/execute_delivery_mutation.h"
#include "domain/orders/delivery_mutation.h"
#include "integration_shop.h"
#include "presentation/orders/delivery_list_row.h"
#include "presentation/shell/navigator.h"
#include "presentation/workspace/delivery_orders_page.h"
#include "presentation/workspace/delivery_page.h"
#include "presentation/workspace/delivery_pending_invoices.h"
#include "presentation/workspace/delivery_workspace_body.h"
#include "presentation/workspace/delivery_workspace_tabs.h"
#include "task_runner.h"

#include <QLabel>
#include <QScrollBar>
#include <QTabBar>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Unlike the team tests, this fixture signs in its own BackendClients on one HttpClient. Each
// client has its own secret store. The ids of the people it creates are mapped to their e-mail
// addresses in emails.
class WorkspaceScreensIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override { shop = IntegrationShop::create(backend, u"Intégration écrans"_s); }
    // Clearing the windows first lets the spin run while http and the clients that the pages use
    // still exist.
    void TearDown() override {
        windows.clear();
        spinFor(50);
    }

    // Makes a backend user with a unique address derived from role and remembers that address by
    // id for signing in later.
    QString addPerson(const QString& role, const QString& first) {
        const QString email = uniqueEmail(role);
        const QString id = IntegrationShop::createUser(backend, email, first, u"Essai"_s);
        emails.insert(id, email);
        return id;
    }

    // A manager or supervisor of the shop, with its access to this store.
    QString addStaff(const QString& team, const QString& role, const QString& first) {
        const QString id = addPerson(role, first);
        const QString membership =
            backend.sqlValue(u"select trevando_seed.member($1::uuid, $2, $3::uuid, $4, $5)"_s,
                             {shop.workspace, team, id, emails.value(id), first + u" Essai"_s});
        backend.sql(
            u"insert into ardisto.staff_access(store_id, membership_id, role_key, receive_cash, active,"
            " revision, updated_by) values ($1::uuid, $2::uuid, $3, $4, true, 1, $5::uuid)"_s,
            {shop.store, membership, role, role == u"manager" ? u"true"_s : u"false"_s, shop.ownerId});
        return id;
    }

    // Each client gets an in-memory secret store of its own, so several users can be signed in
    // during one test. Failures are EXPECTs because the function returns a reference.
    BackendClient& signedIn(const QString& email) {
        BackendOptions options;
        options.secretStore = std::make_shared<MemorySecretStore>();
        clients.push_back(std::make_unique<BackendClient>(&http, options));
        BackendClient& client = *clients.back();
        EXPECT_TRUE(succeeded(
            run(client.initialize(QUrl(backend.url()), QString::fromUtf8(backend.publishableKey())))));
        EXPECT_FALSE(
            valueOf(run(client.auth().signInWithPassword(email, shop.password))).accessToken.isEmpty());
        return client;
    }

    // The user's delivery page in a window, once its first refresh has ended.
    DeliveryPage& openPage(const QString& userId, const QString& email) {
        BackendClient& client = signedIn(email);
        auto* page = new DeliveryPage(new DeliveryWorkspace(&client, {}, userId, {}));
        windows.push_back(std::make_unique<Navigator>(page));
        windows.back()->resize(1280, 720);
        windows.back()->show();
        const DeliveryControllerState& state = page->controller()->state();
        // Waits for the first refresh to end and for no request to be running, up to 30 s.
        EXPECT_TRUE(spinUntil([&] { return state.refreshedAt && !state.busy; }, 30000));
        return *page;
    }

    // Tab text writes a literal & as &&, so "Bilan && dépôts" is read back as "Bilan & dépôts" to
    // match the expected labels. With no tab bar the list is empty.
    static QStringList tabLabels(DeliveryPage& page) {
        QStringList labels;
        QTabBar* bar = page.body()->tabs()->tabBar();
        for (int i = 0; bar && i < bar->count(); ++i)
            labels.append(bar->tabText(i).replace(u"&&"_s, u"&"_s));
        return labels;
    }

    BackendFixture& backend = BackendFixture::instance();
    HttpClient http;
    std::vector<std::unique_ptr<BackendClient>> clients;
    std::vector<std::unique_ptr<Navigator>> windows;
    QHash<QString, QString> emails;
    IntegrationShop shop;
};

} // namespace

TEST_F(WorkspaceScreensIntegrationTest, EachRoleSeesItsTabs) {
    shop.addOrder(backend, u"ECR-1"_s);
    const QString courier = addPerson(u"livreur"_s, u"Lucien"_s);
    shop.addCourier(backend, courier, emails.value(courier), u"Lucien Essai"_s);
    const QString manager = addStaff(u"managers"_s, u"manager"_s, u"Samia"_s);
    const QString supervisor = addStaff(u"supervisors"_s, u"supervisor"_s, u"Ines"_s);
    // The owner's address is added so the loop signs in every case in the same way.
    emails.insert(shop.ownerId, shop.ownerEmail);

    struct Case {
        QString user;
        QStringList tabs;
    };
    // The staff roles see Supervision first, while the owner's tabs start with Commandes.
    const Case cases[] = {
        {courier, {u"Commandes"_s, u"Carte"_s}},
        {manager, {u"Supervision"_s, u"Commandes"_s, u"Bilan & dépôts"_s, u"Carte"_s, u"Équipe"_s}},
        {supervisor, {u"Supervision"_s, u"Commandes"_s, u"Bilan & dépôts"_s, u"Carte"_s, u"Équipe"_s}},
        {shop.ownerId, {u"Commandes"_s, u"Bilan & dépôts"_s, u"Supervision"_s, u"Carte"_s, u"Équipe"_s}},
    };
    for (const Case& c : cases) {
        DeliveryPage& page = openPage(c.user, emails.value(c.user));
        const DeliveryControllerState& state = page.controller()->state();
        // Tabs are compared only once access has been verified. Otherwise the controller's message
        // is printed.
        ASSERT_TRUE(state.accessVerified) << state.message.value_or(QString()).toStdString();
        EXPECT_EQ(tabLabels(page), c.tabs) << emails.value(c.user).toStdString();
        // Every role sees the shop's one order.
        EXPECT_EQ(page.body()->ordersPage()->orderCount(), 1) << emails.value(c.user).toStdString();
    }
}

TEST_F(WorkspaceScreensIntegrationTest, AColleaguesClaimRepaintsTheOneOrder) {
    QStringList orders;
    // Thirty orders, ECR-00 to ECR-29, from the zero-padded number, with a third argument falling
    // from 90 to 61. That is enough for the feed to scroll.
    for (int n = 0; n < 30; ++n)
        orders.append(shop.addOrder(backend, u"ECR-%1"_s.arg(n, 2, 10, QChar(u'0')), 90 - n));
    const QString courier = addPerson(u"livreur"_s, u"Lucien"_s);
    shop.addCourier(backend, courier, emails.value(courier), u"Lucien Essai"_s);
    const QString colleague = addPerson(u"collegue"_s, u"Carine"_s);
    // The colleague's membership id is what the claimed order must name as its courier.
    const QString colleagueMembership =
        shop.addCourier(backend, colleague, emails.value(colleague), u"Carine Collègue"_s);

    DeliveryPage& page = openPage(courier, emails.value(courier));
    DeliverySignals* signals_ = page.realtimeSignals();
    // The realtime channel has to be joined before the claim, so the page is listening when the
    // claim's signal comes.
    ASSERT_TRUE(spinUntil([&] { return signals_->channel() && signals_->channel()->isJoined(); }, 20000));
    const DeliveryControllerState& state = page.controller()->state();
    ASSERT_TRUE(spinUntil([&] { return !state.busy && !state.invalidated; }, 20000));

    // Scrolled down the feed, with one row unfolded.
    DeliveryOrdersPage* feed = page.body()->ordersPage();
    ASSERT_EQ(feed->orderCount(), 30);
    // Scrolling 600 px past the header leaves a position other than the top, so a reset would be
    // noticed.
    feed->verticalScrollBar()->setValue(feed->header()->height() + 600);
    spinFor(50);
    const QList<QWidget*> before = feed->orderWidgets();
    ASSERT_GE(before.size(), 4);
    // The second row is unfolded, and it has to stay unfolded after the repaint.
    auto* unfolded = qobject_cast<DeliveryListRow*>(before.at(1));
    ASSERT_NE(unfolded, nullptr);
    unfolded->header()->click();
    spinFor(50);
    // The fourth row is the one to be claimed. The size check above makes index 3 valid.
    auto* target = qobject_cast<DeliveryListRow*>(feed->orderWidgets().at(3));
    ASSERT_NE(target, nullptr);
    const QString targetId = target->property("deliveryId").toString();
    // Snapshot of the row widgets, the scroll position, the count of widgets made so far and the
    // target's subtitle, all compared after the claim.
    const QList<QWidget*> widgets = feed->orderWidgets();
    const int scroll = feed->verticalScrollBar()->value();
    const quint64 created = feed->createdOrderWidgets();
    const QString subtitle = target->header()->texts().subtitle;

    // The colleague claims that order from another computer.
    BackendClient& otherClient = signedIn(emails.value(colleague));
    const auto otherRepository = std::make_shared<DeliveryRepository>(otherClient);
    Record otherScope;
    // The colleague's scope is the context of their own that belongs to this store.
    for (const Record& scope : valueOf(run(otherRepository->contexts(std::chrono::seconds(20)))))
        if (textOf(scope, u"store_id") == shop.store)
            otherScope = scope;
    Record row;
    // The claim starts from the row this page holds for the target order.
    for (const Record& r : state.deliveries)
        if (textOf(r, u"delivery_id") == targetId)
            row = r;
    const DeliveryMutationResult result =
        valueOf(run(executeDeliveryMutation(otherRepository, newDeliveryMutation(otherScope, row, u"claim"_s,
                                                                                 std::nullopt, std::nullopt)),
                    30000));
    // A message on the result means the claim failed, and it is printed.
    ASSERT_FALSE(result.message.has_value()) << result.message->toStdString();

    // The change of subtitle is the sign that the signal reached the page and repainted the order.
    ASSERT_TRUE(spinUntil([&] { return target->header()->texts().subtitle != subtitle; }, 20000))
        << "the order was not repainted after the signal";
    EXPECT_TRUE(target->header()->texts().subtitle.contains(u"Carine Collègue"_s))
        << target->header()->texts().subtitle.toStdString();
    // The controller's data names the colleague's membership as the order's courier.
    for (const Record& r : state.deliveries) {
        if (textOf(r, u"delivery_id") == targetId) {
            EXPECT_EQ(textOf(r, u"courier_member_id"), colleagueMembership);
        }
    }
    // Same widgets, none newly made, same scroll and the row still unfolded: only the one order
    // was repainted.
    EXPECT_EQ(feed->orderWidgets(), widgets) << "the same row widgets";
    EXPECT_EQ(feed->createdOrderWidgets(), created) << "none made again";
    EXPECT_EQ(feed->verticalScrollBar()->value(), scroll);
    EXPECT_TRUE(unfolded->isUnfolded());
}

TEST_F(WorkspaceScreensIntegrationTest, AManagerSeesTheWaitingInvoicesAndACourierReadsNone) {
    shop.addOrder(backend, u"ECR-1"_s);
    // A waiting invoice with no address yet, whose destination gives only the city Douala.
    backend.sql(
        u"insert into ardisto.waiting_invoices(workspace_id, store_id, invoice_number, intake_status,"
        " destination) values ($1::uuid, $2::uuid, 'ECR-ATT-1', 'waiting_address', '{\"city\": \"Douala\"}')"_s,
        {shop.workspace, shop.store});
    const QString courier = addPerson(u"livreur"_s, u"Lucien"_s);
    shop.addCourier(backend, courier, emails.value(courier), u"Lucien Essai"_s);
    const QString manager = addStaff(u"managers"_s, u"manager"_s, u"Samia"_s);

    DeliveryPage& managerPage = openPage(manager, emails.value(manager));
    managerPage.body()->tabs()->open(DeliveryRoute::orders);
    DeliveryPendingInvoices* section = managerPage.body()->pendingInvoices();
    ASSERT_TRUE(spinUntil([&] { return section->cards().size() == 1; }, 20000));
    EXPECT_TRUE(section->isVisible());
    EXPECT_FALSE(section->isFailed());
    EXPECT_EQ(section->titleLabel()->text(), u"Factures à préparer · 1"_s);
    const DeliveryPendingInvoiceCard* card = section->cards().first();
    EXPECT_EQ(card->title(), u"Facture ECR-ATT-1"_s);
    // The lines are the waiting_address status in words, then the city taken from destination.
    EXPECT_EQ(card->lines(), (QStringList{u"Adresse de livraison à compléter dans Ardisto"_s, u"Douala"_s}));

    // The backend refuses the read to a courier: a call would show up as a failure.
    DeliveryPage& courierPage = openPage(courier, emails.value(courier));
    courierPage.body()->tabs()->open(DeliveryRoute::orders);
    // With nothing to wait for, a fixed 500 ms gives any request time to end before the section is
    // read.
    spinFor(500);
    DeliveryPendingInvoices* none = courierPage.body()->pendingInvoices();
    EXPECT_FALSE(none->isVisible());
    EXPECT_FALSE(none->isFailed());
    EXPECT_TRUE(none->invoices().isEmpty());
}
