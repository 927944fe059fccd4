// The workspace controller against the local backend: a courier claims an order (patched at once, then
// confirmed by the refresh), and a change made by another user reaches the workspace through the realtime
// signals. The periodic check is replaced by a timer that never fires, so every refresh seen here
// comes from the mutation or from a signal.
#include "application/delivery_controller.h"
#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "backend_fixture.h"
#include "data/delivery_repository.h"
#include "data/delivery_signals.h"
#include "data/execute_delivery_mutation.h"
#include "data/memory_preference_store.h"
#include "data/shared_delivery_scope_memory.h"
#include "data/shared_pending_mutation_store.h"
#include "domain/orders/delivery_mutation.h"
#include "domain/records/record.h"
#include "integration_shop.h"
#include "manual_timer.h"
#include "task_runner.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// Returns the row with that delivery_id, or an empty record when it is absent, so the checks on it
// fail instead of reading a missing row.
Record rowOf(const Records& rows, const QString& deliveryId) {
    for (const Record& row : rows) {
        if (textOf(row, u"delivery_id") == deliveryId)
            return row;
    }
    return {};
}

class DeliveryControllerIntegrationTest : public ::testing::Test {
protected:
    // Each test gets a fresh shop with two courier users and two orders, so tests never share
    // rows. first holds order CTL-1 and second holds CTL-2.
    void SetUp() override {
        shop = IntegrationShop::create(backend, u"Intégration contrôleur"_s);
        courierEmail = uniqueEmail(u"livreur"_s);
        courierId = IntegrationShop::createUser(backend, courierEmail, u"Lucien"_s, u"Livreur"_s);
        membership = shop.addCourier(backend, courierId, courierEmail, u"Lucien Livreur"_s);
        otherEmail = uniqueEmail(u"collegue"_s);
        otherId = IntegrationShop::createUser(backend, otherEmail, u"Carine"_s, u"Collègue"_s);
        otherMembership = shop.addCourier(backend, otherId, otherEmail, u"Carine Collègue"_s);
        first = shop.addOrder(backend, u"CTL-1"_s, 90);
        second = shop.addOrder(backend, u"CTL-2"_s, 80);
    }

    BackendClient& signedIn(const QString& email) {
        BackendOptions options;
        options.secretStore = std::make_shared<MemorySecretStore>();
        // Clients are held by unique_ptr in a vector, so each returned reference stays valid as
        // more are added, and each client has its own in-memory secret store.
        clients.push_back(std::make_unique<BackendClient>(&http, options));
        BackendClient& client = *clients.back();
        EXPECT_TRUE(succeeded(
            run(client.initialize(QUrl(backend.url()), QString::fromUtf8(backend.publishableKey())))));
        EXPECT_FALSE(
            valueOf(run(client.auth().signInWithPassword(email, shop.password))).accessToken.isEmpty());
        return client;
    }

    // One in-memory preference store backs both the pending-mutation store and the scope memory,
    // each keyed by the user's id. The three trailing optionals are left empty.
    std::unique_ptr<DeliveryController> controllerFor(BackendClient& client, const QString& userId) {
        auto preferences = std::make_shared<MemoryPreferenceStore>();
        auto controller = std::make_unique<DeliveryController>(
            std::make_shared<DeliveryRepository>(client),
            std::make_shared<SharedPendingMutationStore>(preferences, userId),
            std::make_shared<SharedDeliveryScopeMemory>(preferences, userId), std::nullopt, std::nullopt,
            std::nullopt);
        // The timer is set before the tests call start().
        controller->setRefreshTimer(std::make_unique<ManualTimer>());
        return controller;
    }

    BackendFixture& backend = BackendFixture::instance();
    HttpClient http;
    std::vector<std::unique_ptr<BackendClient>> clients;
    IntegrationShop shop;
    QString courierEmail, courierId, membership;
    QString otherEmail, otherId, otherMembership;
    QString first, second;
};

} // namespace

TEST_F(DeliveryControllerIntegrationTest, ClaimIsPatchedAtOnceThenTheRefreshShowsTheServersRow) {
    BackendClient& client = signedIn(courierEmail);
    const std::unique_ptr<DeliveryController> controller = controllerFor(client, courierId);
    // start() runs the first load. Access and scope are checked before any mutation is sent.
    ASSERT_TRUE(succeeded(run(controller->start(), 30000)));
    const DeliveryControllerState& state = controller->state();
    ASSERT_TRUE(state.accessVerified) << state.message.value_or(QString()).toStdString();
    ASSERT_EQ(textOf(*state.scope, u"store_id"), shop.store);
    // The order must be claimable beforehand, or the test stops here.
    const Record before = rowOf(state.deliveries, first);
    ASSERT_TRUE(isTrue(before, u"can_claim"));

    // What the screens see when the mutation has settled, before its refresh has read anything.
    std::optional<Record> patched;
    // The first notification where nothing is running, no mutation is pending and a refresh has
    // happened captures the locally patched row. Later notifications leave it unchanged.
    QObject::connect(controller.get(), &DeliveryController::changed, [&] {
        if (!patched && !state.busy && !state.pendingMutation && state.refreshedAt)
            patched = rowOf(state.deliveries, first);
    });
    ASSERT_TRUE(succeeded(run(controller->submit(before, u"claim"_s, std::nullopt, std::nullopt), 30000)));

    ASSERT_TRUE(patched.has_value());
    EXPECT_EQ(textOf(*patched, u"status"), u"in_transit"_s);
    EXPECT_TRUE(isTrue(*patched, u"is_mine"));
    EXPECT_FALSE(isTrue(*patched, u"can_claim"));
    // The patched row keeps the old revision, which is what tells it apart from the row the server
    // sends back.
    EXPECT_EQ(patched->value(u"revision"), before.value(u"revision")) << "not yet the server's row";

    EXPECT_FALSE(state.message.has_value());
    EXPECT_FALSE(state.pendingMutation.has_value());
    const Record after = rowOf(state.deliveries, first);
    // After submit's task has completed, the server's row is in place: a higher revision, this
    // courier's membership, and the same membership in the database.
    EXPECT_GT(after.value(u"revision").toInteger(), before.value(u"revision").toInteger());
    EXPECT_EQ(textOf(after, u"courier_member_id"), membership);
    EXPECT_TRUE(isTrue(after, u"is_mine"));
    EXPECT_EQ(
        backend.sqlValue(u"select courier_member_id from ardisto.deliveries where id = $1::uuid"_s, {first}),
        membership);
}

TEST_F(DeliveryControllerIntegrationTest, AnotherUsersMutationReachesTheWorkspaceThroughItsSignals) {
    BackendClient& client = signedIn(courierEmail);
    const std::unique_ptr<DeliveryController> controller = controllerFor(client, courierId);
    // Every realtime notification invalidates the controller. Because the timer never fires, this
    // is the only source of the refresh awaited further down.
    DeliverySignals realtimeSignals(&client.realtime(), [&controller] { controller->invalidate(); });
    // The page binds the signals to the current scope at every notification.
    QObject::connect(controller.get(), &DeliveryController::changed,
                     [&] { realtimeSignals.bind(controller->state().scope); });
    ASSERT_TRUE(succeeded(run(controller->start(), 30000)));
    const DeliveryControllerState& state = controller->state();
    ASSERT_TRUE(state.accessVerified);
    // The bound key is the workspace id and the store id joined by a colon.
    ASSERT_EQ(realtimeSignals.boundKey(), shop.workspace + u':' + shop.store);
    // The subscription's own catch-up refresh comes first.
    ASSERT_TRUE(
        spinUntil([&] { return realtimeSignals.channel() && realtimeSignals.channel()->isJoined(); }, 20000));
    // The starting state is checked only after the catch-up refresh has ended, so that refresh is
    // not mistaken for the reaction to the colleague's claim.
    ASSERT_TRUE(spinUntil([&] { return !state.busy && !state.invalidated; }, 20000));
    ASSERT_TRUE(isTrue(rowOf(state.deliveries, second), u"can_claim"));

    // A colleague claims the second order from another computer.
    BackendClient& otherClient = signedIn(otherEmail);
    const auto otherRepository = std::make_shared<DeliveryRepository>(otherClient);
    Record otherScope;
    // The colleague's own repository lists their scopes, and the one for this shop is kept.
    // otherScope stays empty if none matches.
    for (const Record& scope : valueOf(run(otherRepository->contexts(std::chrono::seconds(20))))) {
        if (textOf(scope, u"store_id") == shop.store)
            otherScope = scope;
    }
    // The claim is built from the courier's copy of the order, read from the first controller's
    // state.
    const Record claim = newDeliveryMutation(otherScope, rowOf(state.deliveries, second), u"claim"_s,
                                             std::nullopt, std::nullopt);
    const DeliveryMutationResult result =
        valueOf(run(executeDeliveryMutation(otherRepository, claim), 30000));
    ASSERT_FALSE(result.message.has_value()) << result.message->toStdString();

    // Polls the courier's state for up to 20 s until the colleague's membership appears on the
    // order.
    ASSERT_TRUE(spinUntil(
        [&] { return textOf(rowOf(state.deliveries, second), u"courier_member_id") == otherMembership; },
        20000))
        << "the workspace did not refresh after the signal";
    EXPECT_FALSE(isTrue(rowOf(state.deliveries, second), u"can_claim"));
    EXPECT_TRUE(state.accessVerified);

    // The controller is disposed before the signals are closed. Once they are closed, the client
    // must hold no realtime channel.
    controller->dispose();
    realtimeSignals.close();
    EXPECT_TRUE(client.realtime().channels().isEmpty());
}
