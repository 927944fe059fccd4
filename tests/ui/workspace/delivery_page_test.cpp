// The delivery page's wiring to its controller: what the workspace above the tabs shows after a
// refresh, the top bar's refresh, the shop selector's picks, the pending operation that locks the
// commands, and the end of the controller with the page.

#include "application/delivery_controller.h"
#include "application/delivery_workspace.h"
#include "backend/backend_error.h"
#include "data/delivery_repository.h"
#include "data/delivery_signals.h"
#include "data/memory_preference_store.h"
#include "presentation/controls/delivery_progress_line.h"
#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/glass_dropdown_field.h"
#include "presentation/workspace/delivery_app_bar_actions.h"
#include "presentation/workspace/delivery_page.h"
#include "presentation/workspace/delivery_refresh_status.h"
#include "presentation/workspace/delivery_scope_selector.h"
#include "presentation/workspace/delivery_workspace_header.h"
#include "scripted_delivery_repository.h"
#include "task_runner.h"

#include <QCoroTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// User id given to the workspace. It is also the suffix of the pending-operation preference key,
// so storePendingMutation and the controller meet on "trevando.pending.user-1".
const QString kUser = u"user-1"_s;

// A courier scope in workspace w1. Every scope built here shares that workspace name, so selector
// labels read "<store name> · Maison Lemaire".
Record courierScope(const QString& store, const QString& storeName) {
    return Record{{u"workspace_id"_s, u"w1"_s},
                  {u"store_id"_s, store},
                  {u"store_name"_s, storeName},
                  {u"workspace_name"_s, u"Maison Lemaire"_s},
                  {u"can_work_as_courier"_s, true}};
}

Record row(const QString& id) {
    // Smallest feed row the tests need: id, revision 1 and status planned.
    return Record{{u"delivery_id"_s, id}, {u"revision"_s, 1}, {u"status"_s, u"planned"_s}};
}

struct PageFixture {
    std::shared_ptr<ScriptedDeliveryRepository> repository = std::make_shared<ScriptedDeliveryRepository>();
    std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
    std::unique_ptr<DeliveryPage> page;

    PageFixture() {
        // One scope, s1, with two rows. A feed for s2 is ready for the tests that add scope s2.
        repository->scopes = {courierScope(u"s1"_s, u"Dépôt Nord"_s)};
        repository->feeds.insert(u"s1"_s, {row(u"d1"_s), row(u"d2"_s)});
        repository->feeds.insert(u"s2"_s, {row(u"d9"_s)});
    }
    // Drops the page first, then spins so work ended with the page finishes while the repository
    // and preferences are still alive. Those members are destroyed only after this body.
    ~PageFixture() {
        page.reset();
        spinFor(20);
    }

    // The page gets a freshly made workspace with no parent. It starts the controller itself, and
    // no settle is done here so a test can inspect the first read while it is held.
    DeliveryPage& make() {
        page = std::make_unique<DeliveryPage>(
            new DeliveryWorkspace(nullptr, preferences, kUser, {}, repository));
        page->resize(480, 640);
        page->show();
        return *page;
    }
    // Read through the page's controller, so valid only after make().
    const DeliveryControllerState& state() const { return page->controller()->state(); }
    // The fixed spin comes first so queued work can start before the condition is polled. It needs
    // the controller neither busy nor invalidated, and the result is returned for callers to
    // ASSERT on.
    bool settle() {
        spinFor(20);
        return spinUntil([this] { return !state().busy && !state().invalidated; });
    }
    // Must run before make(): the controller reads the pending operation from preferences when it
    // starts. It is stored as JSON text under the user's key with the rpc, its parameters and the
    // scope it belongs to.
    void storePendingMutation() {
        const Record request{{u"rpc"_s, u"trevando_claim_v1"_s},
                             {u"params"_s, Record{{u"d"_s, u"d1"_s}, {u"k"_s, u"key-1"_s}}},
                             {u"scope"_s, Record{{u"workspace_id"_s, u"w1"_s}, {u"store_id"_s, u"s1"_s}}}};
        // ASSERT_TRUE inside a void helper only returns from this helper; the test itself
        // continues.
        ASSERT_TRUE(preferences->setText(u"trevando.pending."_s + kUser,
                                         QString::fromUtf8(QJsonDocument(request).toJson())));
    }
};

} // namespace

TEST(DeliveryPageTest, RendersTheWorkspaceAndRefreshesOnTheButton) {
    PageFixture f;
    // Holds context reads open, so the page can be checked while its first read is under way.
    f.repository->held.insert(u"contexts"_s);
    DeliveryPage& page = f.make();

    // The controller was started with the page; its first read is under way.
    ASSERT_TRUE(spinUntil([&] { return f.repository->count(u"contexts"_s) == 1; }));
    EXPECT_TRUE(page.progressLine()->isVisible());
    EXPECT_FALSE(page.actions()->refreshButton()->isEnabled()) << "no refresh while busy";
    EXPECT_EQ(page.refreshStatus()->text(), u"Vérification des accès et des commandes…"_s);
    EXPECT_EQ(page.header()->name(), u"Choisissez votre boutique"_s);

    // Releases the held read; settle then waits for the whole first pass.
    f.repository->held.clear();
    ASSERT_TRUE(f.settle());
    EXPECT_FALSE(page.progressLine()->isVisible());
    EXPECT_EQ(page.progressLine()->maximumHeight(), 2) << "a thin line";
    EXPECT_TRUE(page.refreshStatus()->text().startsWith(u"Dernier contrôle : "_s));
    EXPECT_TRUE(page.refreshStatus()->text().endsWith(u" · contrôle automatique 15 s"_s));
    EXPECT_EQ(page.refreshStatus()->accessibleName(), page.refreshStatus()->text()) << "announced";
    EXPECT_EQ(page.refreshStatus()->iconName(), u"verified"_s);
    EXPECT_EQ(page.header()->name(), u"Maison Lemaire"_s);
    EXPECT_EQ(page.header()->countLine(), u"2 commandes accessibles · Lecture vérifiée"_s);
    EXPECT_FALSE(page.messageLabel()->isVisible());
    // The key joins workspace and store ids; it changes to w1:s2 when the shop changes in the
    // selector test.
    EXPECT_EQ(page.realtimeSignals()->boundKey(), u"w1:s1"_s) << "the signals follow the current shop";

    // One scope and no shop to open: a read-only field.
    DeliveryScopeSelector* selector = page.scopeSelector();
    // A single scope and no shop to open leave nothing to choose, so the read-only field replaces
    // the dropdown.
    EXPECT_FALSE(selector->isChoosable());
    EXPECT_TRUE(selector->readOnlyField()->isVisible());
    EXPECT_FALSE(selector->dropdown()->isVisible());
    EXPECT_EQ(selector->readOnlyField()->text(), u"Dépôt Nord · Maison Lemaire"_s);
    EXPECT_TRUE(selector->readOnlyField()->lineEdit()->isReadOnly());

    ASSERT_TRUE(page.actions()->refreshButton()->isEnabled());
    QTest::mouseClick(page.actions()->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(f.settle());
    // Two reads of each: one from the start with the page, one from the click.
    EXPECT_EQ(f.repository->count(u"contexts"_s), 2) << "the button reaches the controller";
    EXPECT_EQ(f.repository->count(u"feed:s1"_s), 2);
}

TEST(DeliveryPageTest, AFailedReadHidesTheDataAndSaysSo) {
    PageFixture f;
    // Context reads fail with a network error until the entry is removed below.
    f.repository->failing.insert(u"contexts"_s,
                                 std::make_exception_ptr(NetworkError(QNetworkReply::RemoteHostClosedError)));
    DeliveryPage& page = f.make();
    ASSERT_TRUE(f.settle());
    EXPECT_TRUE(page.messageLabel()->isVisible());
    EXPECT_EQ(page.messageLabel()->text(),
              u"Accès indisponible. Les données sont masquées jusqu’au prochain contrôle."_s);
    // The count falls to 0 because the failed read hides the data, not because the feed is empty.
    EXPECT_EQ(page.header()->countLine(), u"0 commandes accessibles · Connexion à vérifier"_s);
    EXPECT_EQ(page.refreshStatus()->text(), u"Lecture non vérifiée · données masquées"_s);
    EXPECT_EQ(page.refreshStatus()->iconName(), u"cloud_off"_s);

    // Removes the failure so the next read succeeds; the click must clear the message.
    f.repository->failing.remove(u"contexts"_s);
    QTest::mouseClick(page.actions()->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(f.settle());
    EXPECT_FALSE(page.messageLabel()->isVisible()) << "a good read clears the message";
    EXPECT_EQ(page.header()->countLine(), u"2 commandes accessibles · Lecture vérifiée"_s);
}

TEST(DeliveryPageTest, SelectorPicksReachTheController) {
    PageFixture f;
    // A second store scope plus one shop that is not yet open. openedShop is the answer to opening
    // it: a store with id s3.
    f.repository->scopes.append(courierScope(u"s2"_s, u"Dépôt Sud"_s));
    f.repository->shopRows = {
        Record{{u"shop_id"_s, u"p9"_s}, {u"workspace_id"_s, u"w1"_s}, {u"name"_s, u"Atelier"_s}}};
    f.repository->openedShop = Record{{u"store_id"_s, u"s3"_s}};
    DeliveryPage& page = f.make();
    ASSERT_TRUE(f.settle());

    DeliveryScopeSelector* selector = page.scopeSelector();
    ASSERT_TRUE(selector->isChoosable());
    EXPECT_TRUE(selector->dropdown()->isVisible());
    EXPECT_TRUE(selector->dropdown()->isEnabled());
    EXPECT_EQ(selector->dropdown()->displayedText(), u"Dépôt Nord · Maison Lemaire"_s);
    // Three entries: stores s1 and s2 and shop p9, chosen below by the keys "store:<id>" and
    // "shop:<id>".
    EXPECT_EQ(selector->dropdown()->entries().size(), 3);

    selector->choose(u"store:s2"_s);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(textOf(*f.state().scope, u"store_id"), u"s2"_s);
    // The s2 feed holds one row, so the line takes the singular form.
    EXPECT_EQ(page.header()->countLine(), u"1 commande accessible · Lecture vérifiée"_s);
    EXPECT_EQ(page.realtimeSignals()->boundKey(), u"w1:s2"_s);
    EXPECT_EQ(selector->dropdown()->displayedText(), u"Dépôt Sud · Maison Lemaire"_s);

    // The backend lists the new store among the user's scopes once the shop is open.
    f.repository->scopes.append(courierScope(u"s3"_s, u"Atelier"_s));
    selector->choose(u"shop:p9"_s);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.repository->count(u"openShop:p9"_s), 1);
    EXPECT_EQ(f.repository->count(u"feed:s3"_s), 1) << "the opened shop is read as the new scope";
}

TEST(DeliveryPageTest, APendingOperationLocksTheCommandsAndTheSelector) {
    PageFixture f;
    // A second scope makes the selector choosable, so its disabled state shows the lock rather
    // than a lack of choice.
    f.repository->scopes.append(courierScope(u"s2"_s, u"Dépôt Sud"_s));
    // Stored before make(), so the controller starts with the operation pending.
    f.storePendingMutation();
    DeliveryPage& page = f.make();
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(f.state().pendingMutation);

    DeliveryAppBarActions* actions = page.actions();
    EXPECT_FALSE(actions->refreshButton()->isEnabled());
    EXPECT_FALSE(actions->signOutButton()->isEnabled());
    EXPECT_FALSE(actions->updatesButton()->isEnabled());
    DeliveryScopeSelector* selector = page.scopeSelector();
    ASSERT_TRUE(selector->isChoosable());
    EXPECT_FALSE(selector->dropdown()->isEnabled());
    // Chooses through the selector directly, past the disabled dropdown; the controller must still
    // refuse the change.
    selector->choose(u"store:s2"_s);
    // A fixed spin instead of settle, since no read is expected to start.
    spinFor(30);
    EXPECT_EQ(textOf(*f.state().scope, u"store_id"), u"s1"_s) << "no change of shop while pending";
    EXPECT_EQ(f.repository->count(u"feed:s2"_s), 0);
}

TEST(DeliveryPageTest, ClosingThePageEndsTheController) {
    PageFixture f;
    DeliveryPage& page = f.make();
    ASSERT_TRUE(f.settle());
    // QPointer becomes null when the controller object is destroyed, which the check after the
    // reset relies on.
    QPointer<DeliveryController> controller = page.controller();
    int notifications = 0;
    // The connection ends with context, which lives to the end of the test, so the lambda's
    // reference to notifications stays valid.
    QObject context;
    QObject::connect(controller, &DeliveryController::changed, &context, [&] { ++notifications; });

    // Holds feed reads, then invalidates. The re-read reaches the feed, its second read, and stops
    // there.
    f.repository->held.insert(u"feed"_s);
    controller->invalidate();
    ASSERT_TRUE(spinUntil([&] { return f.repository->count(u"feed:s1"_s) == 2; }));
    // Notifications up to the reset; none may follow it.
    const int before = notifications;
    f.page.reset();
    EXPECT_FALSE(controller) << "the controller goes with the page";
    // Releases the held read after the page is gone. The wait shows no notification and no summary
    // read come from it.
    f.repository->held.clear();
    spinFor(60);
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(f.repository->count(u"summary:s1"_s), 1) << "the read in flight stopped with the page";
    // Two context reads: the start and the invalidation's re-read, which ran before the held feed.
    EXPECT_EQ(f.repository->count(u"contexts"_s), 2);
}
