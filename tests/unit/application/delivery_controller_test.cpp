/*
 * Drives DeliveryController against a scripted repository, an in-memory preference store and a
 * hand-fired timer. A read runs in steps (contexts, shops, feed, summary) that a test can hold or
 * fail by name. With these the tests stop a read midway, interleave notices, shop choices and
 * mutations, then release it and spin the event loop until the controller is idle. The Workspace
 * fixture puts the pending-mutation store and the scope memory on one preference store, so a
 * controller rebuilt on the same fixture sees what the previous one saved. A fixed clock makes
 * refresh times comparable, and a slot on every change notification counts notifications and
 * collects the messages the screens would show.
 */
#include "application/delivery_controller.h"
#include "backend/backend_error.h"
#include "data/delivery_repository.h"
#include "data/memory_preference_store.h"
#include "data/shared_delivery_scope_memory.h"
#include "data/shared_pending_mutation_store.h"
#include "domain/records/format_error.h"
#include "manual_timer.h"
#include "scripted_delivery_repository.h"
#include "task_runner.h"

#include <QCoroTimer>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

using namespace backend_test;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Suffix of both preference keys read here: "trevando.pending." for the saved request and
// "trevando.scope.v1." for the remembered scope.
const QString kUser = u"user-1"_s;

// A two-key scope with the courier right and can_manage false. Tests compare whole scope records,
// so a scope that differs in any of these four fields is not equal.
Record courierScope(const QString& workspace, const QString& store) {
    return Record{{u"workspace_id"_s, workspace},
                  {u"store_id"_s, store},
                  {u"can_work_as_courier"_s, true},
                  {u"can_manage"_s, false}};
}

// Same as courierScope except that can_manage is true; the tests use it wherever a summary courier
// must be choosable.
Record managerScope(const QString& workspace, const QString& store) {
    Record scope = courierScope(workspace, store);
    scope.insert(u"can_manage"_s, true);
    return scope;
}

// A minimal server row. Tests compare state rows against a fresh row() to tell the server's
// version from an optimistic patch.
Record row(const QString& id) {
    return Record{
        {u"delivery_id"_s, id}, {u"revision"_s, 3}, {u"status"_s, u"planned"_s}, {u"can_claim"_s, true}};
}

// Wraps a backend refusal with the given code and status 400 in an exception_ptr, the form the
// repository's failing map stores.
std::exception_ptr backendError(const QString& code) {
    return std::make_exception_ptr(BackendError(code, u"refused"_s, {}, {}, 400));
}

// A network error. When it fails the execute step, the tests treat the answer as lost: the request
// stays sent, unconfirmed and pending.
std::exception_ptr connectionLost() {
    return std::make_exception_ptr(NetworkError(QNetworkReply::RemoteHostClosedError));
}

// The repository, preferences and timer outlive any controller built by make, so a test can reset
// the controller and rebuild it over the same stored request and remembered scope.
struct Workspace {
    std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
    std::shared_ptr<ScriptedDeliveryRepository> repository = std::make_shared<ScriptedDeliveryRepository>();
    // Shared state that the ManualTimer writes into, so a test can read the interval and fire
    // onTick after the controller has taken ownership of the timer.
    std::shared_ptr<ManualTimer::Shared> timer = std::make_shared<ManualTimer::Shared>();
    std::unique_ptr<DeliveryController> controller;
    // Counts every changed emission; the dispose tests compare it before and after to prove that
    // no notification escapes.
    int notifications = 0;
    QStringList messages; // every message the screens were shown, in order

    // Two shops in w-1: s-1 holds d-1 and d-2, and s-2 holds d-9. There is also one openable shop,
    // shop-7, in the same workspace.
    Workspace() {
        repository->scopes = {courierScope(u"w-1"_s, u"s-1"_s), courierScope(u"w-1"_s, u"s-2"_s)};
        repository->feeds.insert(u"s-1"_s, {row(u"d-1"_s), row(u"d-2"_s)});
        repository->feeds.insert(u"s-2"_s, {row(u"d-9"_s)});
        repository->shopRows = {Record{{u"shop_id"_s, u"shop-7"_s}, {u"workspace_id"_s, u"w-1"_s}}};
    }

    // Replaces any previous controller. The optional arguments are an invoice link's workspace,
    // store and invoice number.
    DeliveryController& make(std::optional<QString> linkWorkspace = std::nullopt,
                             std::optional<QString> linkStore = std::nullopt,
                             std::optional<QString> linkInvoice = std::nullopt) {
        // The pending-mutation store and the scope memory both sit on the fixture's preferences
        // under kUser. That is what carries a request or a scope across a rebuilt controller.
        controller = std::make_unique<DeliveryController>(
            repository, std::make_shared<SharedPendingMutationStore>(preferences, kUser),
            std::make_shared<SharedDeliveryScopeMemory>(preferences, kUser), linkWorkspace, linkStore,
            linkInvoice);
        controller->setRefreshTimer(std::make_unique<ManualTimer>(timer));
        // A fixed clock makes refreshedAt exactly comparable.
        controller->setClock([] { return QDateTime(QDate(2025, 3, 1), QTime(10, 0)); });
        // Only a repeat of the last message is skipped, so a run of A, A, B records A, B, while A,
        // B, A keeps all three.
        QObject::connect(controller.get(), &DeliveryController::changed, [this] {
            ++notifications;
            const std::optional<QString> message = controller->state().message;
            if (message && (messages.isEmpty() || messages.last() != *message))
                messages.append(*message);
        });
        return *controller;
    }
    // Builds the controller with no link and runs start to completion; a failed start is flagged
    // without stopping the test.
    DeliveryController& started() {
        make();
        EXPECT_TRUE(succeeded(run(controller->start())));
        return *controller;
    }
    const DeliveryControllerState& state() const { return controller->state(); }
    QStringList deliveryIds() const {
        QStringList ids;
        for (const Record& delivery : state().deliveries)
            ids.append(textOf(delivery, u"delivery_id"));
        return ids;
    }
    // Lets scheduled follow-up refreshes run, then waits until nothing is busy.
    bool settle() {
        spinFor(30);
        return spinUntil([this] { return !state().busy && !state().invalidated; });
    }
    // Returns nullopt when nothing is stored. Otherwise it returns the stored text parsed as a
    // JSON object, which is an empty object if the text does not parse.
    std::optional<Record> storedRequest() const {
        const std::optional<QString> text = preferences->text(u"trevando.pending."_s + kUser);
        if (!text)
            return std::nullopt;
        return QJsonDocument::fromJson(text->toUtf8()).object();
    }
};

} // namespace

TEST(DeliveryControllerTest, StartPicksAScopeReadsItsSnapshotAndRefreshesEveryFifteenSeconds) {
    Workspace w;
    // A remembered scope for s-2 is written before start, so the second scope in the list is
    // chosen over the first.
    ASSERT_TRUE(w.preferences->setText(u"trevando.scope.v1."_s + kUser,
                                       uR"({"workspace_id":"w-1","store_id":"s-2"})"_s));
    DeliveryController& controller = w.started();

    EXPECT_EQ(w.state().scope, courierScope(u"w-1"_s, u"s-2"_s)) << "the remembered scope wins";
    EXPECT_EQ(w.deliveryIds(), QStringList{u"d-9"_s});
    EXPECT_TRUE(w.state().accessVerified);
    EXPECT_EQ(w.state().refreshedAt, QDateTime(QDate(2025, 3, 1), QTime(10, 0)));
    EXPECT_EQ(w.state().shops, w.repository->shopRows);
    EXPECT_FALSE(w.state().couriers.has_value()) << "a courier scope reads no directory";
    // A read is four steps in this order, each recorded with its store id where it has one.
    EXPECT_EQ(w.repository->calls, (QStringList{u"contexts"_s, u"shops"_s, u"feed:s-2"_s, u"summary:s-2"_s}));
    EXPECT_FALSE(w.state().busy);
    EXPECT_GE(w.notifications, 2);

    // Firing the timer by hand must run a whole read again, seen as a second contexts call.
    ASSERT_TRUE(w.timer->onTick);
    EXPECT_EQ(w.timer->interval, 15s);
    w.timer->onTick();
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.repository->count(u"contexts"_s), 2);

    controller.dispose();
    EXPECT_FALSE(w.timer->onTick) << "dispose stops the periodic check";
}

TEST(DeliveryControllerTest, AnyNumberOfInvalidationsDuringARefreshGiveExactlyOneMore) {
    Workspace w;
    DeliveryController& controller = w.started();
    // Calls are cleared so that the counts below cover only what follows start.
    w.repository->calls.clear();

    // Holding the feed step stops the read after contexts and shops, which keeps the controller
    // busy while the further calls arrive.
    w.repository->held.insert(u"feed"_s);
    controller.invalidate();
    ASSERT_TRUE(spinUntil([&] { return w.repository->count(u"feed:s-1"_s) == 1; }));
    // Ten more invalidations and a refresh while busy only keep the invalidated flag set; none of
    // them starts a second read.
    for (int i = 0; i < 10; ++i)
        controller.invalidate();
    controller.refresh(); // ignored while busy
    EXPECT_TRUE(w.state().invalidated);
    EXPECT_EQ(w.repository->count(u"contexts"_s), 1);

    w.repository->held.clear();
    // After release the first read ends and exactly one follow-up runs: contexts and summary each
    // reach 2, not 12.
    ASSERT_TRUE(w.settle());
    spinFor(50);
    EXPECT_EQ(w.repository->count(u"contexts"_s), 2);
    EXPECT_EQ(w.repository->count(u"summary:s-1"_s), 2);
    EXPECT_FALSE(w.state().invalidated);
}

TEST(DeliveryControllerTest, SelectingAnotherShopDropsTheSnapshotInFlight) {
    Workspace w;
    DeliveryController& controller = w.started();
    ASSERT_EQ(w.deliveryIds(), (QStringList{u"d-1"_s, u"d-2"_s}));

    // Every state the screens see after the selection must belong to the new shop.
    QStringList seen;
    QObject::connect(&controller, &DeliveryController::changed, [&] {
        for (const Record& delivery : w.state().deliveries)
            seen.append(textOf(delivery, u"delivery_id"));
    });

    // The feed is held on the second read of s-1 (the first came from start), so a read for the
    // old shop is in flight when the selection arrives.
    w.repository->held.insert(u"feed"_s);
    controller.invalidate();
    ASSERT_TRUE(spinUntil([&] { return w.repository->count(u"feed:s-1"_s) == 2; }));
    seen.clear();
    // Selecting s-2 empties the rows at once. Because a read is running, it also marks the state
    // invalidated so that s-2 is read right after.
    const auto selection = start(controller.select(courierScope(u"w-1"_s, u"s-2"_s)));
    EXPECT_TRUE(w.state().deliveries.isEmpty());
    EXPECT_TRUE(w.state().invalidated) << "busy: the new shop is read right after";

    w.repository->held.clear();
    ASSERT_TRUE(spinUntil([&] { return selection->done; }));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.state().scope, courierScope(u"w-1"_s, u"s-2"_s));
    EXPECT_EQ(w.deliveryIds(), QStringList{u"d-9"_s});
    EXPECT_FALSE(seen.contains(u"d-1"_s));
    EXPECT_EQ(w.repository->count(u"summary:s-1"_s), 1) << "the stale read sent no later step";
    // The remembered scope is rewritten as JSON with its keys in sorted order, and the usage
    // counter for "w-1:s-2" starts at 1.
    EXPECT_EQ(w.preferences->text(u"trevando.scope.v1."_s + kUser),
              uR"({"store_id":"s-2","workspace_id":"w-1"})"_s);
    EXPECT_EQ(w.state().usage.value(u"w-1:s-2"_s), 1);
}

TEST(DeliveryControllerTest, FailedRefreshHidesEverythingUntilTheNextSuccess) {
    struct Case {
        const char* name;
        QString step;
        std::exception_ptr error;
    };
    // One case per read step, each failing with a different kind of error. The refresh itself
    // still completes without throwing.
    const QList<Case> cases{
        {"scope list refused", u"contexts"_s, backendError(u"42501"_s)},
        {"shop directory lost", u"shops"_s, connectionLost()},
        {"feed timed out", u"feed"_s, std::make_exception_ptr(TimeoutError())},
        {"summary malformed", u"summary"_s,
         std::make_exception_ptr(FormatError(u"Contrat financier invalide"_s))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        DeliveryController& controller = w.started();
        ASSERT_TRUE(w.state().summary.has_value());

        // A failed step wipes everything read so far and clears accessVerified. It keeps the scope
        // list and the chosen scope, so the user can still switch shops.
        w.repository->failing.insert(c.step, c.error);
        EXPECT_TRUE(succeeded(run(controller.refresh())));
        EXPECT_TRUE(w.state().deliveries.isEmpty());
        EXPECT_TRUE(w.state().shops.isEmpty());
        EXPECT_FALSE(w.state().summary.has_value());
        EXPECT_FALSE(w.state().refreshedAt.has_value());
        EXPECT_FALSE(w.state().accessVerified);
        EXPECT_EQ(w.state().message, DeliveryControllerText::accessUnavailable.toString());
        EXPECT_EQ(w.state().summaryNotice, DeliveryControllerText::amountsHidden.toString());
        EXPECT_EQ(w.state().scopes.size(), 2) << "the user can still change shop";
        EXPECT_EQ(w.state().scope, courierScope(u"w-1"_s, u"s-1"_s));
        EXPECT_FALSE(w.state().busy);

        // With the failure removed, the next refresh restores the rows and the access and clears
        // both notices.
        w.repository->failing.clear();
        EXPECT_TRUE(succeeded(run(controller.refresh())));
        EXPECT_EQ(w.deliveryIds(), (QStringList{u"d-1"_s, u"d-2"_s}));
        EXPECT_TRUE(w.state().accessVerified);
        EXPECT_FALSE(w.state().message.has_value());
        EXPECT_FALSE(w.state().summaryNotice.has_value());
    }
}

TEST(DeliveryControllerTest, ChangedRightsHideTheBalanceUntilTheSnapshotArrives) {
    Workspace w;
    w.repository->scopes = {managerScope(u"w-1"_s, u"s-1"_s)};
    w.repository->courierRows = {Record{{u"membership_id"_s, u"m-1"_s}, {u"label"_s, u"Ali"_s}}};
    DeliveryController& controller = w.started();
    // The summary is read again for courier m-1; the scripted repository echoes the courier back
    // in the summary record.
    EXPECT_TRUE(succeeded(run(controller.selectSummaryCourier(u"m-1"_s))));
    ASSERT_EQ(w.state().summaryCourier, u"m-1"_s);
    EXPECT_EQ(textOf(*w.state().summary, u"courier"), u"m-1"_s);

    // A courier outside the directory changes nothing.
    const int contexts = w.repository->count(u"contexts"_s);
    EXPECT_TRUE(succeeded(run(controller.selectSummaryCourier(u"m-404"_s))));
    EXPECT_EQ(w.state().summaryCourier, u"m-1"_s);
    EXPECT_EQ(w.repository->count(u"contexts"_s), contexts);

    // Rights drop to courier only. With the feed held, the checks below see the state after the
    // new scope list arrived but before the summary was read again.
    w.repository->scopes = {courierScope(u"w-1"_s, u"s-1"_s)};
    w.repository->held.insert(u"feed"_s);
    const int feeds = w.repository->count(u"feed:s-1"_s);
    const auto refreshing = start(controller.refresh());
    ASSERT_TRUE(spinUntil([&] { return w.repository->count(u"feed:s-1"_s) == feeds + 1; }));
    EXPECT_EQ(w.state().summaryNotice, DeliveryControllerText::rightsChanged.toString());
    EXPECT_FALSE(w.state().summary.has_value());
    EXPECT_FALSE(w.state().summaryCourier.has_value());
    EXPECT_EQ(w.state().scope, courierScope(u"w-1"_s, u"s-1"_s));

    // Once the read ends, the notice goes and a summary without a courier is shown.
    w.repository->held.clear();
    ASSERT_TRUE(spinUntil([&] { return refreshing->done; }));
    EXPECT_FALSE(w.state().summaryNotice.has_value());
    EXPECT_TRUE(w.state().summary.has_value());

    // Without supervision there is no courier to choose.
    EXPECT_TRUE(succeeded(run(controller.selectSummaryCourier(u"m-1"_s))));
    EXPECT_FALSE(w.state().summaryCourier.has_value());
}

TEST(DeliveryControllerTest, SummaryPeriodIsReadWithTheNextSnapshot) {
    Workspace w;
    DeliveryController& controller = w.started();
    // Choosing a period reads the summary again with it; the scripted repository echoes the period
    // string.
    EXPECT_TRUE(succeeded(run(controller.selectSummaryDay(u"2025-03-01/2025-03-07"_s))));
    EXPECT_EQ(w.state().summaryDay, u"2025-03-01/2025-03-07"_s);
    EXPECT_EQ(textOf(*w.state().summary, u"period"), u"2025-03-01/2025-03-07"_s);
}

TEST(DeliveryControllerTest, OpeningAShopMakesItTheScopeOrSaysItIsUnavailable) {
    Workspace w;
    DeliveryController& controller = w.started();
    const Record shop = w.repository->shopRows.first();

    // openShop is both failing and held, so an invalidation can arrive while it runs.
    w.repository->failing.insert(u"openShop"_s, backendError(u"42501"_s));
    w.repository->held.insert(u"openShop"_s);
    const auto opening = start(controller.openShop(shop));
    controller.invalidate(); // a change notice while the shop opens
    w.repository->held.clear();
    ASSERT_TRUE(spinUntil([&] { return opening->done; }));
    ASSERT_TRUE(w.settle());
    // One unavailable message appears, and a single refresh after the failed opening answers the
    // notice that came during it (start's read plus that refresh makes 2).
    EXPECT_EQ(w.messages, QStringList{DeliveryControllerText::shopUnavailable.toString()});
    EXPECT_EQ(w.repository->count(u"contexts"_s), 2) << "the notice is refreshed after the failure";
    EXPECT_EQ(w.state().scope, courierScope(u"w-1"_s, u"s-1"_s));
    EXPECT_EQ(w.deliveryIds(), (QStringList{u"d-1"_s, u"d-2"_s})) << "previous data kept";
    EXPECT_FALSE(w.state().busy);

    // The new store is listed by the next scope read, which completes the two-key scope.
    w.repository->failing.clear();
    // The opened shop returns only a store id. The controller takes the full scope from the next
    // scope read, which now lists s-7 as a manager scope.
    w.repository->openedShop = Record{{u"store_id"_s, u"s-7"_s}};
    w.repository->scopes.append(managerScope(u"w-1"_s, u"s-7"_s));
    EXPECT_TRUE(succeeded(run(controller.openShop(shop))));
    EXPECT_EQ(w.state().scope, managerScope(u"w-1"_s, u"s-7"_s));
    EXPECT_FALSE(w.state().message.has_value());
    EXPECT_EQ(w.preferences->text(u"trevando.scope.v1."_s + kUser),
              uR"({"store_id":"s-7","workspace_id":"w-1"})"_s);

    // An answer without a store is no opened shop.
    w.repository->openedShop = Record{{u"store_id"_s, QJsonValue()}};
    EXPECT_TRUE(succeeded(run(controller.openShop(shop))));
    EXPECT_EQ(w.state().message, DeliveryControllerText::shopUnavailable.toString());
}

TEST(DeliveryControllerTest, ClaimIsSavedSentPatchedAtOnceThenRefreshed) {
    Workspace w;
    DeliveryController& controller = w.started();
    // Holding execute shows that the request is stored and marked pending before the send
    // completes.
    w.repository->held.insert(u"execute"_s);
    const auto submitting = start(controller.submit(row(u"d-1"_s), u"claim"_s, std::nullopt, std::nullopt));

    ASSERT_TRUE(spinUntil([&] { return w.repository->executed.size() == 1; }));
    const Record sent = w.repository->executed.first();
    EXPECT_EQ(textOf(sent, u"rpc"), u"trevando_claim_v1"_s);
    EXPECT_EQ(w.storedRequest(), sent) << "saved before it was sent";
    EXPECT_EQ(w.state().pendingMutation, sent);
    EXPECT_TRUE(w.state().busy);

    // The confirming read is held, to look at the optimistic patch.
    w.repository->held = {u"contexts"_s};
    w.repository->held.remove(u"execute"_s);
    ASSERT_TRUE(spinUntil([&] { return w.repository->count(u"contexts"_s) == 2; }));
    // The claim patch sets d-1 to "in_transit" with is_mine. A confirmed send clears both the
    // pending state and the stored copy.
    const Record patched = w.state().deliveries.first();
    EXPECT_EQ(textOf(patched, u"status"), u"in_transit"_s);
    EXPECT_TRUE(isTrue(patched, u"is_mine"));
    EXPECT_FALSE(w.state().pendingMutation.has_value());
    EXPECT_FALSE(w.storedRequest().has_value());

    w.repository->held.clear();
    ASSERT_TRUE(spinUntil([&] { return submitting->done; }));
    EXPECT_EQ(w.state().deliveries.first(), row(u"d-1"_s)) << "the server's row replaces the patch";
    EXPECT_FALSE(w.state().message.has_value());
}

TEST(DeliveryControllerTest, TheFeedFollowsEverySnapshotAndPatch) {
    Workspace w;
    DeliveryController& controller = w.started();
    EXPECT_TRUE(w.state().feed.isFor(w.state().deliveries)) << "built from the snapshot, sharing its rows";
    EXPECT_EQ(w.state().feed.facts(0).workflow, DeliveryWorkflowStatus::planned);

    // With the confirming read held, the feed is checked against the patched rows: the
    // "in_transit" status of d-1 derives to workflow assigned, while d-2 stays planned.
    w.repository->held.insert(u"contexts"_s);
    const auto submitting = start(controller.submit(row(u"d-1"_s), u"claim"_s, std::nullopt, std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return w.repository->count(u"contexts"_s) == 2; }));
    EXPECT_TRUE(w.state().feed.isFor(w.state().deliveries));
    EXPECT_EQ(w.state().feed.facts(0).workflow, DeliveryWorkflowStatus::assigned) << "the patched row";
    EXPECT_TRUE(w.state().feed.facts(0).mine);
    EXPECT_EQ(w.state().feed.facts(1).workflow, DeliveryWorkflowStatus::planned);

    w.repository->held.clear();
    ASSERT_TRUE(spinUntil([&] { return submitting->done; }));
    EXPECT_TRUE(w.state().feed.isFor(w.state().deliveries));
    EXPECT_FALSE(w.state().feed.facts(0).mine) << "the server's row replaces the patch";

    // Reading the summary again keeps the parsed figures next to the raw summary.
    controller.selectSummaryDay(u"all"_s);
    ASSERT_TRUE(w.settle());
    EXPECT_TRUE(w.state().summaryFigures.has_value()) << "the summary is kept with what it parsed into";
    EXPECT_TRUE(w.state().summary.has_value());
}

TEST(DeliveryControllerTest, LargeSnapshotsAreDerivedAsideAndHandedOverWhole) {
    Workspace w;
    // Builds 600 rows and marks d-7 as the user's, so the derived facts can be checked at both
    // ends and at one flagged row.
    Records many;
    for (int n = 0; n < 600; ++n)
        many.append(row(u"d-%1"_s.arg(n)));
    many[7].insert(u"is_mine"_s, true);
    w.repository->feeds.insert(u"s-1"_s, many);
    DeliveryController& controller = w.make();
    // Whatever the screens are shown, the feed and the rows are one snapshot.
    int mismatches = 0;
    // Counts any notification where the feed and the rows come from different snapshots; the count
    // must stay 0 through start, the invalidation and the shop change.
    QObject::connect(&controller, &DeliveryController::changed, [&] {
        if (!w.state().feed.isFor(w.state().deliveries))
            ++mismatches;
    });
    ASSERT_TRUE(succeeded(run(controller.start())));
    ASSERT_EQ(w.state().feed.size(), 600);
    EXPECT_TRUE(w.state().feed.facts(7).mine);
    EXPECT_EQ(w.state().feed.facts(599).deliveryId, u"d-599"_s);

    // The next snapshot replaces it only once derived; the shop changed meanwhile drops it.
    controller.invalidate();
    const auto selection = start(controller.select(courierScope(u"w-1"_s, u"s-2"_s)));
    ASSERT_TRUE(spinUntil([&] { return selection->done; }));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.deliveryIds(), QStringList{u"d-9"_s});
    EXPECT_EQ(mismatches, 0);
}

TEST(DeliveryControllerTest, RefusalMessageIsShownAfterTheFollowingRefresh) {
    Workspace w;
    DeliveryController& controller = w.started();
    // Every send is refused with a backend error from here on.
    w.repository->failing.insert(u"execute"_s, backendError(u"40001"_s));

    // A release with a note is refused: a refresh follows, then the refusal message is shown and
    // no patch is applied.
    EXPECT_TRUE(succeeded(run(controller.submit(row(u"d-2"_s), u"release"_s, std::nullopt, u"erreur"_s))));
    EXPECT_EQ(w.repository->count(u"contexts"_s), 2) << "the refusal is followed by a refresh";
    EXPECT_TRUE(w.state().accessVerified);
    EXPECT_EQ(w.state().message,
              u"Opération refusée ou modifiée par un autre utilisateur. Actualisez puis vérifiez."_s);
    EXPECT_FALSE(w.state().pendingMutation.has_value());
    EXPECT_FALSE(w.storedRequest().has_value());
    EXPECT_EQ(w.deliveryIds(), (QStringList{u"d-1"_s, u"d-2"_s}));
    EXPECT_EQ(w.state().deliveries[1], row(u"d-2"_s)) << "no patch after a refusal";
}

TEST(DeliveryControllerTest, SubmitWaitsForTheReadInFlightAndIsRefusedWhenItFails) {
    Workspace w;
    DeliveryController& controller = w.started();

    // Holding contexts keeps a read running. The first submit waits on the coordinator, and the
    // second, arriving while one waits, ends at once without being sent.
    w.repository->held.insert(u"contexts"_s);
    controller.invalidate();
    ASSERT_TRUE(w.state().busy);
    const auto first = start(controller.submit(row(u"d-1"_s), u"claim"_s, std::nullopt, std::nullopt));
    const auto second = start(controller.submit(row(u"d-2"_s), u"claim"_s, std::nullopt, std::nullopt));
    EXPECT_TRUE(second->done) << "a second submit while one waits is dropped";
    EXPECT_TRUE(controller.coordinator().isWaiting());
    EXPECT_FALSE(first->done);

    // The awaited read now fails, so the waiting submit is refused. The read's failure message
    // comes first, then the scope-or-access message, and nothing is sent or stored.
    w.repository->failing.insert(u"contexts"_s, connectionLost());
    w.repository->held.clear();
    ASSERT_TRUE(spinUntil([&] { return first->done; }));
    EXPECT_EQ(w.messages, (QStringList{DeliveryControllerText::accessUnavailable.toString(),
                                       DeliveryControllerText::scopeOrAccessChanged.toString()}));
    EXPECT_TRUE(w.repository->executed.isEmpty());
    EXPECT_FALSE(w.state().pendingMutation.has_value());
    EXPECT_FALSE(w.storedRequest().has_value());
}

TEST(DeliveryControllerTest, SubmitAfterASuccessfulReadGoesOnAndSelectionDuringTheWaitRefusesIt) {
    Workspace w;
    DeliveryController& controller = w.started();

    // First half: a submit that waited on a read which then succeeded is sent.
    w.repository->held.insert(u"feed"_s);
    controller.invalidate();
    const auto submitting = start(controller.submit(row(u"d-1"_s), u"claim"_s, std::nullopt, std::nullopt));
    w.repository->held.clear();
    ASSERT_TRUE(spinUntil([&] { return submitting->done; }));
    EXPECT_EQ(w.repository->executed.size(), 1);

    w.repository->held.insert(u"feed"_s);
    const int feeds = w.repository->count(u"feed:s-1"_s);
    controller.invalidate();
    ASSERT_TRUE(spinUntil([&] { return w.repository->count(u"feed:s-1"_s) == feeds + 1; }));
    // Second half: a shop selected while the submit waits refuses it, so only the first send
    // exists and the rows of s-2 are shown.
    const auto refused = start(controller.submit(row(u"d-2"_s), u"claim"_s, std::nullopt, std::nullopt));
    const auto selecting = start(controller.select(courierScope(u"w-1"_s, u"s-2"_s)));
    w.repository->held.clear();
    ASSERT_TRUE(spinUntil([&] { return refused->done && selecting->done; }));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.messages, QStringList{DeliveryControllerText::scopeOrAccessChanged.toString()});
    EXPECT_EQ(w.repository->executed.size(), 1);
    EXPECT_EQ(w.deliveryIds(), QStringList{u"d-9"_s});
}

// A waiting operation resumes on a later turn of the event loop than the end of the read it waited for.
// Whatever reaches the controller in between (here from its own change notification, right after
// the read ended) is neither lost nor allowed to make the operation vanish.
TEST(DeliveryControllerTest, WhatArrivesBeforeAWaitingOperationResumesIsNotLost) {
    // Three things that can reach the controller in the gap between the end of the awaited read
    // and the resumed operation.
    enum class Arrival { notice, shopChoice, shopOpening };
    for (const Arrival arrival : {Arrival::notice, Arrival::shopChoice, Arrival::shopOpening}) {
        SCOPED_TRACE(static_cast<int>(arrival));
        Workspace w;
        DeliveryController& controller = w.started();
        // The operation's answer is lost: it stays pending and no refresh follows it.
        w.repository->failing.insert(u"execute"_s, connectionLost());

        // Holding the summary stops the second read at its last step; the submit started next
        // waits on that read.
        w.repository->held.insert(u"summary"_s);
        controller.invalidate();
        ASSERT_TRUE(spinUntil([&] { return w.repository->count(u"summary:s-1"_s) == 2; }));
        const auto submitting =
            start(controller.submit(row(u"d-1"_s), u"claim"_s, std::nullopt, std::nullopt));
        ASSERT_TRUE(controller.coordinator().isWaiting());

        bool arrived = false;
        // The handler fires once, on the first notification where nothing is busy while the
        // coordinator still waits, which is the gap right after the read ended.
        QObject::connect(&controller, &DeliveryController::changed, [&] {
            if (arrived || w.state().busy || !controller.coordinator().isWaiting())
                return;
            arrived = true;
            switch (arrival) {
            case Arrival::notice:
                controller.invalidate();
                break;
            case Arrival::shopChoice:
                controller.select(courierScope(u"w-1"_s, u"s-2"_s));
                break;
            case Arrival::shopOpening:
                controller.openShop(w.repository->shopRows.first());
                break;
            }
        });
        const int contexts = w.repository->count(u"contexts"_s);
        w.repository->held.clear();
        ASSERT_TRUE(spinUntil([&] { return submitting->done; }));
        ASSERT_TRUE(w.settle());
        ASSERT_TRUE(arrived);

        // A notice is kept and costs one refresh after the send. A shop choice wins and cancels
        // the send. A shop opening is ignored, and the send goes ahead, staying pending because
        // its answer is lost.
        switch (arrival) {
        case Arrival::notice:
            EXPECT_EQ(w.repository->executed.size(), 1);
            EXPECT_EQ(w.repository->count(u"contexts"_s), contexts + 1) << "the notice got its refresh";
            break;
        case Arrival::shopChoice:
            EXPECT_TRUE(w.repository->executed.isEmpty()) << "the operation was for the other shop";
            EXPECT_EQ(w.deliveryIds(), QStringList{u"d-9"_s}) << "the chosen shop is read";
            EXPECT_TRUE(w.state().accessVerified);
            EXPECT_TRUE(w.messages.contains(DeliveryControllerText::scopeOrAccessChanged.toString()));
            break;
        case Arrival::shopOpening:
            EXPECT_EQ(w.repository->count(u"openShop:shop-7"_s), 0) << "ignored while an operation waits";
            EXPECT_EQ(w.repository->executed.size(), 1) << "the user's operation was sent";
            EXPECT_TRUE(w.state().pendingMutation.has_value());
            break;
        }
    }
}

TEST(DeliveryControllerTest, BalanceChoicesWaitForThePendingOperation) {
    Workspace w;
    w.repository->scopes = {managerScope(u"w-1"_s, u"s-1"_s)};
    w.repository->courierRows = {Record{{u"membership_id"_s, u"m-1"_s}, {u"label"_s, u"Awa"_s}}};
    DeliveryController& controller = w.started();
    // The claim's answer is lost, which leaves a pending request that blocks both balance choices
    // below.
    w.repository->failing.insert(u"execute"_s, connectionLost());
    EXPECT_TRUE(succeeded(run(controller.submit(row(u"d-1"_s), u"claim"_s, std::nullopt, std::nullopt))));
    ASSERT_TRUE(w.state().pendingMutation.has_value());
    const int summaries = w.repository->count(u"summary:s-1"_s);

    // Both choices are dropped: neither field is set and no summary is read, while the summary
    // already on screen stays.
    EXPECT_TRUE(succeeded(run(controller.selectSummaryCourier(u"m-1"_s))));
    EXPECT_TRUE(succeeded(run(controller.selectSummaryDay(u"all"_s))));
    EXPECT_FALSE(w.state().summaryCourier.has_value());
    EXPECT_FALSE(w.state().summaryDay.has_value());
    EXPECT_TRUE(w.state().summary.has_value()) << "the balance on screen stays";
    EXPECT_EQ(w.repository->count(u"summary:s-1"_s), summaries);
}

TEST(DeliveryControllerTest, UnsavableRequestIsNotSent) {
    Workspace w;
    DeliveryController& controller = w.started();
    // Preference writes now fail, so the request cannot be stored and the controller does not send
    // it.
    w.preferences->setFailSync(true);

    EXPECT_TRUE(succeeded(run(controller.submit(row(u"d-1"_s), u"claim"_s, std::nullopt, std::nullopt))));
    EXPECT_EQ(w.state().message, DeliveryControllerText::requestNotSaved.toString());
    EXPECT_FALSE(w.state().pendingMutation.has_value());
    EXPECT_FALSE(w.state().busy);
    EXPECT_TRUE(w.repository->executed.isEmpty());
}

TEST(DeliveryControllerTest, UnconfirmedRequestIsSentAgainUnchangedAfterARestart) {
    Workspace w;
    DeliveryController& first = w.started();
    w.repository->failing.insert(u"execute"_s, connectionLost());
    // A cash declaration with amount, currency and a note, whose answer is lost.
    const Record data{{u"amount"_s, u"1500"_s}, {u"currency"_s, u"XOF"_s}};
    EXPECT_TRUE(succeeded(run(first.submit(row(u"d-2"_s), u"cash_declared"_s, data, u"payé"_s))));
    EXPECT_EQ(w.state().message, DeliveryControllerText::notConfirmed.toString());
    ASSERT_TRUE(w.state().pendingMutation.has_value());
    const Record request = *w.state().pendingMutation;
    EXPECT_EQ(w.storedRequest(), request);

    // Actions stay locked: no other scope, no second mutation.
    EXPECT_TRUE(succeeded(run(first.select(courierScope(u"w-1"_s, u"s-2"_s)))));
    EXPECT_EQ(w.state().scope, courierScope(u"w-1"_s, u"s-1"_s));
    EXPECT_TRUE(succeeded(run(first.submit(row(u"d-1"_s), u"claim"_s, std::nullopt, std::nullopt))));
    EXPECT_EQ(w.repository->executed.size(), 1);

    // Restart in the other shop: the workspace reopens where the request was prepared.
    w.controller.reset();
    ASSERT_TRUE(w.preferences->setText(u"trevando.scope.v1."_s + kUser,
                                       uR"({"workspace_id":"w-1","store_id":"s-2"})"_s));
    DeliveryController& second = w.started();
    EXPECT_EQ(w.state().pendingMutation, request);
    EXPECT_EQ(w.state().scope, courierScope(u"w-1"_s, u"s-1"_s));
    EXPECT_EQ(w.repository->executed.size(), 1) << "nothing is sent before the user asks";

    w.repository->failing.clear();
    // Retry sends the stored record unchanged. Once it is confirmed, the pending state, the stored
    // copy and the message are all cleared.
    EXPECT_TRUE(succeeded(run(second.retry())));
    ASSERT_EQ(w.repository->executed.size(), 2);
    EXPECT_EQ(w.repository->executed[1], request) << "same function, parameters and key";
    EXPECT_FALSE(w.state().pendingMutation.has_value());
    EXPECT_FALSE(w.storedRequest().has_value());
    EXPECT_FALSE(w.state().message.has_value());
}

TEST(DeliveryControllerTest, RealtimeSignalDuringARetryRefreshesAfterIt) {
    Workspace w;
    DeliveryController& controller = w.started();
    w.repository->failing.insert(u"execute"_s, connectionLost());
    EXPECT_TRUE(succeeded(run(controller.submit(row(u"d-1"_s), u"claim"_s, std::nullopt, std::nullopt))));
    const int contexts = w.repository->count(u"contexts"_s);

    // The failure is left in place, so the retry's answer is lost too and the request stays
    // pending. Execute is held so that notices can arrive during the retry.
    w.repository->held.insert(u"execute"_s);
    const auto retrying = start(controller.retry());
    ASSERT_TRUE(spinUntil([&] { return w.repository->executed.size() == 2; }));
    controller.invalidate();
    controller.invalidate();
    spinFor(30);
    EXPECT_EQ(w.repository->count(u"contexts"_s), contexts) << "not during the retry";

    // After the retry ends, the two notices cost one refresh in all.
    w.repository->held.clear();
    ASSERT_TRUE(spinUntil([&] { return retrying->done; }));
    ASSERT_TRUE(w.settle());
    spinFor(50);
    EXPECT_EQ(w.repository->count(u"contexts"_s), contexts + 1);
    EXPECT_TRUE(w.state().pendingMutation.has_value());
}

TEST(DeliveryControllerTest, WithdrawnScopeDropsThePendingRequestAndPicksAnother) {
    Workspace w;
    DeliveryController& first = w.started();
    w.repository->failing.insert(u"execute"_s, connectionLost());
    EXPECT_TRUE(succeeded(run(first.submit(row(u"d-1"_s), u"claim"_s, std::nullopt, std::nullopt))));
    ASSERT_TRUE(w.storedRequest().has_value());
    w.controller.reset();

    // After the restart the user sees only w-2/s-5, so the stored request's scope is gone: the
    // request is dropped from state and storage, and s-5 is chosen.
    w.repository->scopes = {courierScope(u"w-2"_s, u"s-5"_s)};
    w.repository->feeds.insert(u"s-5"_s, {row(u"d-50"_s)});
    w.make();
    EXPECT_TRUE(succeeded(run(w.controller->start())));
    ASSERT_TRUE(w.settle());
    EXPECT_FALSE(w.state().pendingMutation.has_value());
    EXPECT_FALSE(w.storedRequest().has_value());
    EXPECT_EQ(w.state().scope, courierScope(u"w-2"_s, u"s-5"_s));
    EXPECT_EQ(w.deliveryIds(), QStringList{u"d-50"_s});
    EXPECT_TRUE(w.state().accessVerified);
}

TEST(DeliveryControllerTest, DisposeMidRefreshTouchesNothing) {
    // Each iteration holds one step. The part before ':' is the step name the repository holds,
    // and the full string is the call it records.
    const QStringList steps{u"contexts"_s, u"shops"_s, u"feed:s-1"_s};
    for (qsizetype heldStep = 0; heldStep < steps.size(); ++heldStep) {
        const QString step = steps[heldStep].section(u':', 0, 0);
        SCOPED_TRACE(step.toStdString());
        Workspace w;
        w.repository->held.insert(step);
        w.make();
        const auto starting = start(w.controller->start());
        ASSERT_TRUE(spinUntil([&] { return w.repository->count(steps[heldStep]) == 1; }));
        const int notifications = w.notifications;

        // Dispose, then a notice, then release: none of these may change state, emit, send a later
        // step or rearm the timer.
        w.controller->dispose();
        w.controller->invalidate();
        w.repository->held.clear();
        ASSERT_TRUE(spinUntil([&] { return starting->done; }));
        spinFor(50);
        EXPECT_EQ(w.notifications, notifications);
        // Only steps that finished before dispose leave data. Holding shops (index 1), for
        // example, leaves the scopes filled, the shops empty and the calls equal to contexts,
        // shops.
        EXPECT_EQ(w.state().scopes.isEmpty(), heldStep == 0);
        EXPECT_EQ(w.state().shops.isEmpty(), heldStep <= 1);
        EXPECT_TRUE(w.state().deliveries.isEmpty());
        EXPECT_FALSE(w.state().summary.has_value());
        EXPECT_FALSE(w.state().accessVerified);
        EXPECT_FALSE(w.state().message.has_value());
        EXPECT_EQ(w.repository->calls, steps.first(heldStep + 1)) << "no later step was sent";
        EXPECT_FALSE(w.timer->onTick);
    }
}

// Destroying the controller mid-read still lets the running start end successfully, and no step
// after shops is sent.
TEST(DeliveryControllerTest, DestroyedMidRefreshTouchesNothing) {
    Workspace w;
    w.repository->held.insert(u"shops"_s);
    w.make();
    const auto starting = start(w.controller->start());
    ASSERT_TRUE(spinUntil([&] { return w.repository->count(u"shops"_s) == 1; }));
    w.controller.reset();
    w.repository->held.clear();
    ASSERT_TRUE(spinUntil([&] { return starting->done; }));
    EXPECT_TRUE(succeeded(*starting));
    EXPECT_EQ(w.repository->calls, (QStringList{u"contexts"_s, u"shops"_s}));
}

TEST(DeliveryControllerTest, InvoiceLinkOpensItsShopOrExplainsWhyNot) {
    // Each case gives the link's workspace and store, the store expected after start, the expected
    // notice, and whether the invoice number survives.
    struct Case {
        const char* name;
        std::optional<QString> store;
        QString workspace;
        std::optional<QString> expectedStore;
        std::optional<QString> notice;
        bool invoiceKept;
    };
    // A reachable store opens with its invoice. A store that is not allowed falls back to an
    // allowed store of the same workspace. An unreachable workspace leaves the usual scope. Only
    // the first case keeps the invoice.
    const QList<Case> cases{
        {"linked shop", u"s-2"_s, u"w-1"_s, u"s-2"_s, std::nullopt, true},
        {"shop without access", u"s-9"_s, u"w-1"_s, u"s-1"_s,
         u"Vous n’avez pas accès à la boutique demandée par ce lien. Trevando ouvre une autre boutique "
         u"autorisée de cet espace."_s,
         false},
        {"workspace without access", std::nullopt, u"w-9"_s, u"s-1"_s,
         u"Vous n’avez pas accès à l’espace demandé par ce lien. Trevando reste sur votre espace habituel."_s,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.make(c.workspace, c.store, u"FA-12"_s);
        EXPECT_TRUE(succeeded(run(w.controller->start())));
        EXPECT_EQ(textOf(*w.state().scope, u"store_id"), c.expectedStore);
        EXPECT_EQ(w.state().linkNotice, c.notice);
        // In every case, start consumes the link's workspace and store ids.
        EXPECT_EQ(w.state().linkInvoiceNumber.has_value(), c.invoiceKept);
        EXPECT_FALSE(w.state().linkWorkspaceId.has_value());
        EXPECT_FALSE(w.state().linkStoreId.has_value());
    }
}

TEST(DeliveryControllerTest, ClearingTheInvoiceLinkKeepsItsShop) {
    Workspace w;
    DeliveryController& controller = w.make(u"w-1"_s, u"s-2"_s, u"FAC-12"_s);
    ASSERT_TRUE(succeeded(run(controller.start())));
    ASSERT_EQ(w.state().linkInvoiceNumber, u"FAC-12"_s);
    const int notifications = w.notifications;
    const int feeds = w.repository->count(u"feed:s-2"_s);

    // Clearing the invoice notifies once and reads nothing; the second call has nothing left to
    // clear and notifies no more.
    controller.clearLinkInvoiceNumber();
    EXPECT_FALSE(w.state().linkInvoiceNumber.has_value());
    EXPECT_EQ(w.state().scope, courierScope(u"w-1"_s, u"s-2"_s)) << "the link's shop stays";
    EXPECT_EQ(w.notifications, notifications + 1);
    EXPECT_EQ(w.repository->count(u"feed:s-2"_s), feeds) << "nothing to read again";
    controller.clearLinkInvoiceNumber();
    EXPECT_EQ(w.notifications, notifications + 1) << "nothing left to clear";
}

TEST(DeliveryControllerTest, PendingRequestInAnotherWorkspaceOverridesTheLink) {
    Workspace w;
    // A second workspace is added, so the link below points at a scope the user does have.
    w.repository->scopes.append(courierScope(u"w-2"_s, u"s-5"_s));
    w.started();
    w.repository->failing.insert(u"execute"_s, connectionLost());
    EXPECT_TRUE(succeeded(run(w.controller->submit(row(u"d-1"_s), u"claim"_s, std::nullopt, std::nullopt))));
    w.controller.reset();

    // Restart with that link: the pending request keeps the w-1 scope, the notice explains why,
    // and the invoice is dropped.
    w.make(u"w-2"_s, u"s-5"_s, u"FA-12"_s);
    EXPECT_TRUE(succeeded(run(w.controller->start())));
    EXPECT_EQ(w.state().linkNotice, DeliveryControllerText::pendingInOtherWorkspace.toString());
    EXPECT_EQ(w.state().scope, courierScope(u"w-1"_s, u"s-1"_s));
    EXPECT_FALSE(w.state().linkInvoiceNumber.has_value());
    EXPECT_TRUE(w.state().pendingMutation.has_value());
}

TEST(DeliveryControllerTest, ShopChosenWhileAnotherOpensWins) {
    Workspace w;
    DeliveryController& controller = w.started();
    w.repository->openedShop = Record{{u"store_id"_s, u"s-7"_s}};
    w.repository->held.insert(u"openShop"_s);
    const auto opening = start(controller.openShop(w.repository->shopRows.first()));
    ASSERT_TRUE(spinUntil([&] { return w.repository->calls.contains(u"openShop:shop-7"_s); }));

    // The shop selected while openShop is held wins over the shop that opens afterwards, both on
    // screen and in the remembered scope.
    EXPECT_TRUE(succeeded(run(controller.select(courierScope(u"w-1"_s, u"s-2"_s)))));
    w.repository->held.clear();
    ASSERT_TRUE(spinUntil([&] { return opening->done; }));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.state().scope, courierScope(u"w-1"_s, u"s-2"_s));
    EXPECT_EQ(w.deliveryIds(), QStringList{u"d-9"_s});
    EXPECT_EQ(w.preferences->text(u"trevando.scope.v1."_s + kUser),
              uR"({"store_id":"s-2","workspace_id":"w-1"})"_s);
}

TEST(DeliveryControllerTest, RefusalMessageStaysWithItsShop) {
    Workspace w;
    DeliveryController& controller = w.started();
    w.repository->failing.insert(u"execute"_s, backendError(u"40001"_s));
    w.repository->held.insert(u"contexts"_s); // the refresh after the refusal
    const int contexts = w.repository->count(u"contexts"_s);
    const auto submitting = start(controller.submit(row(u"d-2"_s), u"release"_s, std::nullopt, u"x"_s));
    ASSERT_TRUE(spinUntil([&] { return w.repository->count(u"contexts"_s) == contexts + 1; }));

    // The user moves to s-2 while the refusal's refresh is held. The handler is connected
    // afterwards, so it watches only the new shop's states, where the refusal message must not
    // appear.
    EXPECT_TRUE(succeeded(run(controller.select(courierScope(u"w-1"_s, u"s-2"_s)))));
    bool shownOnOtherShop = false;
    QObject::connect(&controller, &DeliveryController::changed,
                     [&] { shownOnOtherShop = shownOnOtherShop || controller.state().message.has_value(); });
    w.repository->held.clear();
    ASSERT_TRUE(spinUntil([&] { return submitting->done; }));
    ASSERT_TRUE(w.settle());
    EXPECT_EQ(w.state().scope, courierScope(u"w-1"_s, u"s-2"_s));
    EXPECT_FALSE(shownOnOtherShop);
}

TEST(DeliveryControllerTest, NoticesDuringAConfirmedMutationCostOneRefresh) {
    Workspace w;
    DeliveryController& controller = w.started();
    const int contexts = w.repository->count(u"contexts"_s);
    w.repository->held.insert(u"execute"_s);
    const auto submitting = start(controller.submit(row(u"d-1"_s), u"claim"_s, std::nullopt, std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return w.repository->executed.size() == 1; }));
    // Two notices during a send that will be confirmed are absorbed by the confirming read, so
    // contexts grows by one.
    controller.invalidate();
    controller.invalidate();

    w.repository->held.clear();
    ASSERT_TRUE(spinUntil([&] { return submitting->done; }));
    ASSERT_TRUE(w.settle());
    spinFor(50);
    EXPECT_EQ(w.repository->count(u"contexts"_s), contexts + 1);
}
