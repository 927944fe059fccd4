// The workspace's data layer against the local backend: the scope list (including a courier identity that
// waits to be linked), a snapshot read of a shop, and mutations sent the way the workspace sends them
// (claim, a stale revision, the same mutation key twice). Each test works in a shop of its own.
#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "backend_fixture.h"
#include "data/delivery_repository.h"
#include "data/execute_delivery_mutation.h"
#include "domain/orders/delivery_mutation.h"
#include "domain/records/record.h"
#include "integration_shop.h"
#include "task_runner.h"

#include <gmock/gmock.h>
#include <memory>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

// This is what executeDeliveryMutation reports, with nothing pending, when the backend rejects a
// mutation built from a revision that is no longer current.
const QString refused =
    u"Opération refusée ou modifiée par un autre utilisateur. Actualisez puis vérifiez."_s;

// SetUp gives each test a new shop plus a courier account with a courier membership in it.
// signedIn makes one client per account, and every client shares the single HttpClient.
class DeliveryRepositoryIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        shop = IntegrationShop::create(backend, u"Intégration données"_s);
        courierEmail = uniqueEmail(u"livreur"_s);
        courierId = IntegrationShop::createUser(backend, courierEmail, u"Lucien"_s, u"Livreur"_s);
        membership = shop.addCourier(backend, courierId, courierEmail, u"Lucien Livreur"_s);
    }

    // A repository on a client signed in as the given account.
    std::shared_ptr<DeliveryRepository> signedIn(const QString& email) {
        // Each client has its own in-memory secret store, so the two accounts in one test never
        // share a session. The client is kept in clients so that it lives as long as the
        // repository built on it.
        BackendOptions options;
        options.secretStore = std::make_shared<MemorySecretStore>();
        clients.push_back(std::make_unique<BackendClient>(&http, options));
        BackendClient& client = *clients.back();
        EXPECT_TRUE(succeeded(
            run(client.initialize(QUrl(backend.url()), QString::fromUtf8(backend.publishableKey())))));
        EXPECT_TRUE(valueOf(run(client.auth().signInWithPassword(email, shop.password))).accessToken.size() >
                    0);
        return std::make_shared<DeliveryRepository>(client);
    }

    // This shop's scope among the user's scopes.
    Record scopeOf(DeliveryRepository& repository) {
        // ADD_FAILURE does not stop the test. It returns an empty record, so the later checks on
        // the scope fail as well instead of crashing.
        for (const Record& scope : valueOf(run(repository.contexts(std::chrono::seconds(20))))) {
            if (textOf(scope, u"store_id") == shop.store) {
                return scope;
            }
        }
        ADD_FAILURE() << "the shop is not among the user's scopes";
        return {};
    }

    DeliveryReadSnapshot snapshot(const std::shared_ptr<DeliveryRepository>& repository, const Record& scope,
                                  std::optional<QString> courier = std::nullopt) {
        // The snapshot is read with the filter "all" and a callback that always returns true,
        // within 30 seconds.
        return valueOf(
            run(readDeliverySnapshot(repository, scope, std::move(courier), u"all"_s, [] { return true; }),
                30000));
    }

    // It is static because it reads only the snapshot it is given. A missing order is recorded as
    // a failure and yields an empty row.
    static Record rowOf(const DeliveryReadSnapshot& snapshot, const QString& deliveryId) {
        for (const Record& row : snapshot.deliveries) {
            if (textOf(row, u"delivery_id") == deliveryId) {
                return row;
            }
        }
        ADD_FAILURE() << "order not in the feed: " << deliveryId.toStdString();
        return {};
    }

    qint64 claimEvents(const QString& deliveryId) {
        return backend
            .sqlValue(
                u"select count(*) from ardisto.delivery_events where delivery_id = $1::uuid and kind = 'claim'"_s,
                {deliveryId})
            .toLongLong();
    }

    BackendFixture& backend = BackendFixture::instance();
    HttpClient http;
    std::vector<std::unique_ptr<BackendClient>> clients;
    IntegrationShop shop;
    QString courierEmail;
    QString courierId;
    QString membership;
};

TEST_F(DeliveryRepositoryIntegrationTest, ACouriersScopesIncludingAnIdentityThatWaitedToBeLinked) {
    const auto courier = signedIn(courierEmail);
    const Record scope = scopeOf(*courier);
    EXPECT_EQ(textOf(scope, u"workspace_id"), shop.workspace);
    EXPECT_TRUE(isTrue(scope, u"can_work_as_courier"));
    EXPECT_FALSE(isTrue(scope, u"can_supervise"));

    // A courier membership made for an address before its account existed: the first context read is empty
    // and the activation links it.
    const QString waitingEmail = uniqueEmail(u"attente"_s);
    // The membership is created for an email address with a null user id, before createUser makes
    // the account.
    backend.sqlValue(
        u"select trevando_seed.member($1::uuid, 'couriers', null, $2, 'Paula Attente', true, false,"
        " array[$3::uuid])"_s,
        {shop.workspace, waitingEmail, shop.store});
    const QString waitingId = IntegrationShop::createUser(backend, waitingEmail, u"Paula"_s, u"Attente"_s);
    const auto waiting = signedIn(waitingEmail);
    // Exactly one scope, for this shop, and the membership row now holds the new account's user
    // id, so reading the contexts linked it.
    const Records scopes = valueOf(run(waiting->contexts(std::chrono::seconds(20))));
    ASSERT_EQ(scopes.size(), 1);
    EXPECT_EQ(textOf(scopes.first(), u"store_id"), shop.store);
    EXPECT_EQ(
        backend.sqlValue(u"select user_id from ardisto.team_members where email = $1"_s, {waitingEmail}),
        waitingId);
}

TEST_F(DeliveryRepositoryIntegrationTest, AnOwnersSnapshotReadsEveryPageTheDirectoryAndTheSummary) {
    QStringList orders;
    // There are 51 orders, numbered SNAP-000 to SNAP-050 by the zero-padding to three digits.
    for (int i = 0; i < 51; ++i) {
        orders.append(shop.addOrder(backend, u"SNAP-%1"_s.arg(i, 3, 10, QChar(u'0')), 200 - i));
    }
    const auto owner = signedIn(shop.ownerEmail);
    const Record scope = scopeOf(*owner);
    ASSERT_TRUE(isTrue(scope, u"can_supervise"));

    // The courier's membership is passed as the summary courier. Because it is in the directory,
    // summaryCourier comes back equal to it.
    const DeliveryReadSnapshot read = snapshot(owner, scope, membership);
    QStringList readIds;
    for (const Record& row : read.deliveries) {
        readIds.append(textOf(row, u"delivery_id"));
    }
    // Only the set of ids is compared, because the feed's order is not part of this check.
    EXPECT_THAT(readIds, ::testing::UnorderedElementsAreArray(orders));
    ASSERT_TRUE(read.couriers.has_value());
    ASSERT_EQ(read.couriers->size(), 1);
    EXPECT_EQ(textOf(read.couriers->first(), u"membership_id"), membership);
    EXPECT_EQ(read.summaryCourier, membership);
    EXPECT_EQ(read.summary.value(u"contract_version").toInt(), 1);

    // A courier who is not in the directory is dropped from the summary.
    const DeliveryReadSnapshot unknown = snapshot(owner, scope, shop.workspace);
    EXPECT_EQ(unknown.summaryCourier, std::nullopt);
}

TEST_F(DeliveryRepositoryIntegrationTest, AClaimIsSentOnceVisibleNextAndAStaleRevisionIsRefused) {
    const QString order = shop.addOrder(backend, u"CLAIM-1"_s);
    const auto courier = signedIn(courierEmail);
    const Record scope = scopeOf(*courier);
    const Record before = rowOf(snapshot(courier, scope), order);
    ASSERT_TRUE(isTrue(before, u"can_claim"));
    const qint64 revision = before.value(u"revision").toInteger();

    // The mutation carries the row's revision as read before the claim. That revision is what
    // makes the later release stale.
    const Record claim = newDeliveryMutation(scope, before, u"claim"_s, std::nullopt, std::nullopt);
    const DeliveryMutationResult sent = valueOf(run(executeDeliveryMutation(courier, claim)));
    // No pending request and no message means the backend confirmed the claim.
    EXPECT_EQ(sent.pending, std::nullopt);
    EXPECT_EQ(sent.message, std::nullopt);

    const Record after = rowOf(snapshot(courier, scope), order);
    EXPECT_EQ(textOf(after, u"status"), u"in_transit"_s);
    EXPECT_TRUE(isTrue(after, u"is_mine"));
    EXPECT_TRUE(isTrue(after, u"has_custody"));
    EXPECT_EQ(after.value(u"revision").toInteger(), revision + 1);

    // The same request again (a retry after a lost answer) is accepted and has no second effect.
    const DeliveryMutationResult again = valueOf(run(executeDeliveryMutation(courier, claim)));
    EXPECT_EQ(again.pending, std::nullopt);
    EXPECT_EQ(again.message, std::nullopt);
    EXPECT_EQ(claimEvents(order), 1);
    EXPECT_EQ(rowOf(snapshot(courier, scope), order).value(u"revision").toInteger(), revision + 1);

    // A release built from the row as it was before the claim carries a revision that is no longer current.
    const Record release =
        newDeliveryMutation(scope, before, u"release"_s, std::nullopt, u"Erreur de prise"_s);
    // Sent directly, the stale release fails with code 40001. The next call shows that
    // executeDeliveryMutation turns that same failure into the refused message, with nothing left
    // pending.
    const auto raw = errorAs<BackendError>(run(courier->execute(release)));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->code(), u"40001"_s);
    const DeliveryMutationResult stale = valueOf(run(executeDeliveryMutation(courier, release)));
    EXPECT_EQ(stale.pending, std::nullopt);
    EXPECT_EQ(stale.message, refused);
    // The courier still has custody, which shows the stale release changed nothing.
    EXPECT_TRUE(isTrue(rowOf(snapshot(courier, scope), order), u"has_custody"));
}

} // namespace
