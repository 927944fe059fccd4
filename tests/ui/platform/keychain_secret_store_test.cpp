#include "platform/keychain_secret_store.h"
#include "task_runner.h"

#include <QCoroTimer>
#include <gtest/gtest.h>

using backend_test::run;
using backend_test::succeeded;
using backend_test::valueOf;
using Outcome = KeychainSecretStore::Outcome;
using Operation = KeychainSecretStore::Operation;

namespace {

// A credential store that gives one outcome to everything and counts what reaches it.
struct FakeStore {
    Outcome outcome = Outcome::unreachable;
    QByteArray stored;
    int calls = 0;
    bool held = false; // answers wait until released

    KeychainSecretStore::Backend backend() {
        // Not a coroutine itself: a coroutine lambda's captures die with the lambda, before it ends.
        return
            [this](Operation operation, QString, QByteArray data) { return answer(this, operation, data); };
    }

    static QCoro::Task<KeychainSecretStore::Answer> answer(FakeStore* fake, Operation operation,
                                                           QByteArray data) {
        ++fake->calls;
        while (fake->held)
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        KeychainSecretStore::Answer result{fake->outcome, QStringLiteral("store message"), {}};
        if (fake->outcome == Outcome::done && operation == Operation::write)
            fake->stored = data;
        if (fake->outcome == Outcome::done && operation == Operation::read)
            result.data = fake->stored;
        co_return result;
    }
};

} // namespace

// A store that cannot be reached (no session bus, no answer in time) must read as empty and keep
// nothing, instead of failing start-up or sign-in; but a removal it could not do is reported. A machine
// without any store is asked nothing more.
TEST(KeychainSecretStore, UnreachableStoreKeepsNothingAndReportsRemovals) {
    FakeStore unreachable;
    KeychainSecretStore store(unreachable.backend());
    EXPECT_TRUE(succeeded(run(store.write(QStringLiteral("session"), QByteArray("secret")))));
    EXPECT_EQ(valueOf(run(store.read(QStringLiteral("session")))), std::nullopt);
    EXPECT_TRUE(backend_test::errorAs<SecretStoreError>(run(store.remove(QStringLiteral("session")))));
    EXPECT_TRUE(store.isAvailable()) << "perhaps only for now";

    FakeStore none;
    none.outcome = Outcome::noStore;
    KeychainSecretStore absent(none.backend());
    EXPECT_EQ(valueOf(run(absent.read(QStringLiteral("session")))), std::nullopt);
    EXPECT_FALSE(absent.isAvailable());
    EXPECT_TRUE(succeeded(run(absent.remove(QStringLiteral("session"))))) << "nothing can be stored";
    EXPECT_TRUE(succeeded(run(absent.write(QStringLiteral("session"), QByteArray("secret")))));
    EXPECT_EQ(none.calls, 1);

    FakeStore working;
    working.outcome = Outcome::done;
    KeychainSecretStore kept(working.backend());
    EXPECT_TRUE(succeeded(run(kept.write(QStringLiteral("session"), QByteArray("secret")))));
    EXPECT_EQ(valueOf(run(kept.read(QStringLiteral("session")))), QByteArray("secret"));
    EXPECT_TRUE(succeeded(run(kept.remove(QStringLiteral("session")))));
}

TEST(KeychainSecretStore, StoreDestroyedWhileReading) {
    FakeStore fake;
    fake.held = true;
    auto store = std::make_unique<KeychainSecretStore>(fake.backend());
    auto read = backend_test::start(store->read(QStringLiteral("session")));
    store.reset();
    fake.held = false;
    ASSERT_TRUE(backend_test::spinUntil([&] { return read->done; }));
    EXPECT_FALSE(read->error);
    ASSERT_TRUE(read->value.has_value());
    EXPECT_FALSE(read->value->has_value());
}

// The real store on this machine, without a session bus: whatever it answers, it neither fails nor
// keeps the secret anywhere else. No time is asserted: a loaded machine may take long to give up.
TEST(KeychainSecretStore, RealStoreWithoutABusNeverFails) {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    KeychainSecretStore store(QStringLiteral("TrevandoTest"), std::chrono::milliseconds(200));
    auto read = backend_test::start(store.read(QStringLiteral("session")));
    ASSERT_TRUE(backend_test::spinUntil([&] { return read->done; }, 120000));
    EXPECT_FALSE(read->error);
}
