// A claim whose answer is lost after the backend committed it survives the end of the process: the pending
// request is on disk before it is sent, a new process (new backend client, new controller, new preference
// store on the same file) shows it again, and its retry is recognised by the backend as the same request,
// so the order is claimed exactly once.
//
// The lost answer is the gateway's "drop the answer after the commit" hook on trevando_claim_v1. The hook
// is process-wide (by function name), so this suite runs on its own (RESOURCE_LOCK local_backend_hooks)
// and disarms it after each case.
#include "application/delivery_controller.h"
#include "application/delivery_controller_state.h"
#include "backend/backend_client.h"
#include "backend/http_client.h"
#include "backend/memory_secret_store.h"
#include "backend_fixture.h"
#include "data/delivery_repository.h"
#include "data/settings_preference_store.h"
#include "data/shared_delivery_scope_memory.h"
#include "data/shared_pending_mutation_store.h"
#include "domain/records/record.h"
#include "integration_shop.h"
#include "manual_timer.h"
#include "task_runner.h"

#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace backend_test;
using namespace Qt::StringLiterals;

namespace {

const QString notConfirmed = u"Confirmation non reçue. Réessayez la même opération."_s;

Record rowOf(const Records& rows, const QString& deliveryId) {
    for (const Record& row : rows) {
        if (textOf(row, u"delivery_id") == deliveryId)
            return row;
    }
    return {};
}

// What one run of the program holds for the workspace: its HTTP stack, backend client, preference file
// and controller. The keychain (secret store) outlives it, as the operating system's does.
struct Session {
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<BackendClient> client;
    std::shared_ptr<SettingsPreferenceStore> preferences;
    std::unique_ptr<DeliveryController> controller;
};

class DeliveryPendingRecoveryIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory.isValid());
        shop = IntegrationShop::create(backend, u"Intégration reprise"_s);
        courierEmail = uniqueEmail(u"livreur"_s);
        courierId = IntegrationShop::createUser(backend, courierEmail, u"Lucien"_s, u"Livreur"_s);
        membership = shop.addCourier(backend, courierId, courierEmail, u"Lucien Livreur"_s);
        order = shop.addOrder(backend, u"REPRISE-1"_s, 90);
    }

    void TearDown() override { armClaimFault(0); }

    void armClaimFault(int count) {
        const BackendFixture::Reply reply =
            backend.admin(u"/test/v1/rpc-fault"_s, QJsonObject{{u"function"_s, u"trevando_claim_v1"_s},
                                                               {u"fault"_s, u"drop_response_after_commit"_s},
                                                               {u"count"_s, count}});
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    }

    QString preferencePath() const { return directory.filePath(u"preferences.ini"_s); }

    // A program start: a new client restoring the session from the keychain (signing in when there is
    // none), a new preference store on the file and a started controller.
    Session startProgram() {
        Session session;
        session.http = std::make_unique<HttpClient>();
        BackendOptions options;
        options.secretStore = keychain;
        session.client = std::make_unique<BackendClient>(session.http.get(), options);
        EXPECT_TRUE(succeeded(run(
            session.client->initialize(QUrl(backend.url()), QString::fromUtf8(backend.publishableKey())))));
        if (!session.client->auth().currentSession()) {
            EXPECT_FALSE(valueOf(run(session.client->auth().signInWithPassword(courierEmail, shop.password)))
                             .accessToken.isEmpty());
        }
        session.preferences = std::make_shared<SettingsPreferenceStore>(preferencePath());
        session.controller = std::make_unique<DeliveryController>(
            std::make_shared<DeliveryRepository>(*session.client),
            std::make_shared<SharedPendingMutationStore>(session.preferences, courierId),
            std::make_shared<SharedDeliveryScopeMemory>(session.preferences, courierId), std::nullopt,
            std::nullopt, std::nullopt);
        session.controller->setRefreshTimer(std::make_unique<ManualTimer>());
        EXPECT_TRUE(succeeded(run(session.controller->start(), 30000)));
        return session;
    }

    QByteArray bytesOnDisk() const {
        QFile file(preferencePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The pending request in the given file content, read without any of the program's code. (Through a
    // copy under a new name: QSettings objects of one process share what they know of a file, unsaved
    // changes included.)
    std::optional<Record> pendingIn(const QByteArray& content) {
        const QString copy = directory.filePath(u"copy-%1.ini"_s.arg(++copies));
        QFile file(copy);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return std::nullopt;
        file.close();
        const QSettings settings(copy, QSettings::IniFormat);
        const QVariant text = settings.value(u"trevando.pending."_s + courierId);
        if (!text.isValid())
            return std::nullopt;
        return QJsonDocument::fromJson(text.toString().toUtf8()).object();
    }

    QString sqlOfOrder(const QString& statement) { return backend.sqlValue(statement, {order}); }

    BackendFixture& backend = BackendFixture::instance();
    QTemporaryDir directory;
    std::shared_ptr<MemorySecretStore> keychain = std::make_shared<MemorySecretStore>();
    int copies = 0;
    IntegrationShop shop;
    QString courierEmail, courierId, membership, order;
};

} // namespace

TEST_F(DeliveryPendingRecoveryIntegrationTest, AClaimWithALostAnswerIsRetriedAfterACrashAndAppliedOnce) {
    const qint64 revision =
        sqlOfOrder(u"select revision from ardisto.deliveries where id = $1::uuid"_s).toLongLong();
    Record sent;
    {
        Session first = startProgram();
        const DeliveryControllerState& state = first.controller->state();
        ASSERT_TRUE(state.accessVerified) << state.message.value_or(QString()).toStdString();
        const Record row = rowOf(state.deliveries, order);
        ASSERT_TRUE(isTrue(row, u"can_claim"));

        armClaimFault(1);
        ASSERT_TRUE(
            succeeded(run(first.controller->submit(row, u"claim"_s, std::nullopt, std::nullopt), 30000)));
        ASSERT_TRUE(state.pendingMutation.has_value()) << "the answer was not lost: is the hook armed?";
        EXPECT_EQ(state.message, notConfirmed);
        EXPECT_FALSE(state.busy);
        sent = *state.pendingMutation;
        EXPECT_EQ(textOf(sent, u"rpc"), u"trevando_claim_v1"_s);
        // The backend did apply it.
        EXPECT_EQ(sqlOfOrder(u"select courier_member_id from ardisto.deliveries where id = $1::uuid"_s),
                  membership);

        // The process is killed here: no dispose(), and the file keeps exactly what was on disk at this
        // moment, whatever the objects' destructors would still write on the way out.
        const QByteArray atCrash = bytesOnDisk();
        ASSERT_EQ(pendingIn(atCrash), sent) << "the pending request is not on disk while it is in flight";
        first.controller.reset();
        first.client.reset();
        first.http.reset();
        first.preferences.reset();
        QFile file(preferencePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(atCrash), atCrash.size());
    }

    Session second = startProgram();
    const DeliveryControllerState& state = second.controller->state();
    ASSERT_TRUE(state.pendingMutation.has_value()) << "the pending request did not survive the crash";
    EXPECT_EQ(*state.pendingMutation, sent);
    ASSERT_TRUE(state.scope.has_value());
    EXPECT_EQ(textOf(*state.scope, u"store_id"), shop.store);
    EXPECT_TRUE(state.accessVerified);
    // The card the pending request belongs to is in the feed, already showing the server's claim.
    const Record reopened = rowOf(state.deliveries, order);
    ASSERT_FALSE(reopened.isEmpty());
    EXPECT_TRUE(isTrue(reopened, u"is_mine"));
    EXPECT_EQ(reopened.value(u"revision").toInteger(), revision + 1);

    ASSERT_TRUE(succeeded(run(second.controller->retry(), 30000)));
    EXPECT_FALSE(state.pendingMutation.has_value());
    EXPECT_FALSE(state.message.has_value()) << state.message->toStdString();
    EXPECT_TRUE(state.accessVerified);
    EXPECT_FALSE(pendingIn(bytesOnDisk()).has_value()) << "the settled request is still in the file";

    // The backend recorded one request, the one saved before the crash, and the retry was its replay (a
    // different key would have met a stale revision; the same key with other parameters a refusal).
    const QList<QStringList> keys = backend.sql(
        u"select k, rpc, params::text from ardisto.mutation_keys where delivery_id = $1::uuid"_s, {order});
    ASSERT_EQ(keys.size(), 1);
    const Record params = recordOf(sent, u"params");
    EXPECT_EQ(keys[0][0], textOf(params, u"k"));
    EXPECT_EQ(keys[0][1], u"trevando_claim_v1"_s);
    EXPECT_EQ(QJsonDocument::fromJson(keys[0][2].toUtf8()).object(), params);
    EXPECT_EQ(sqlOfOrder(u"select count(*) from ardisto.delivery_events where delivery_id = $1::uuid"
                         " and kind = 'claim'"_s),
              u"1"_s);
    EXPECT_EQ(sqlOfOrder(u"select revision from ardisto.deliveries where id = $1::uuid"_s).toLongLong(),
              revision + 1);
    const Record after = rowOf(state.deliveries, order);
    EXPECT_EQ(textOf(after, u"courier_member_id"), membership);
    EXPECT_EQ(after.value(u"revision").toInteger(), revision + 1);
}
