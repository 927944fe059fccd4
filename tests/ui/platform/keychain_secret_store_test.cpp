#include "platform/keychain_secret_store.h"
#include "task_runner.h"

#include <gtest/gtest.h>

using backend_test::run;
using backend_test::succeeded;
using backend_test::valueOf;

// Without a session bus the store cannot be reached: it must read as empty and keep nothing, within its
// time limit, instead of failing start-up or sign-in; but a removal it could not do is reported.
TEST(KeychainSecretStore, UnreachableStoreKeepsNothingAndReportsRemovals) {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    KeychainSecretStore store(QStringLiteral("TrevandoTest"), std::chrono::seconds(5));
    EXPECT_TRUE(succeeded(run(store.write(QStringLiteral("session"), QByteArray("secret")))));
    EXPECT_EQ(valueOf(run(store.read(QStringLiteral("session")))), std::nullopt);
    const auto removal = run(store.remove(QStringLiteral("session")));
    if (store.isAvailable())
        EXPECT_TRUE(backend_test::errorAs<SecretStoreError>(removal));
    else
        EXPECT_TRUE(succeeded(removal)) << "no store at all: nothing can be stored";
}

TEST(KeychainSecretStore, StoreDestroyedWhileReading) {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DISPLAY");
    auto store = std::make_unique<KeychainSecretStore>(QStringLiteral("TrevandoTest"));
    auto read = backend_test::start(store->read(QStringLiteral("session")));
    store.reset();
    ASSERT_TRUE(backend_test::spinUntil([&] { return read->done; }));
    EXPECT_FALSE(read->error);
    ASSERT_TRUE(read->value.has_value());
    EXPECT_FALSE(read->value->has_value());
}
