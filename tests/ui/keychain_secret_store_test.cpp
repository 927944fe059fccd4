#include "../unit/backend_test_support.h"
#include "platform/keychain_secret_store.h"

#include <gtest/gtest.h>

using backend_test::run;
using backend_test::succeeded;
using backend_test::valueOf;

// Without a session bus there is no credential store: the store must behave as an empty one that keeps
// nothing, within its time limit, instead of failing start-up or sign-in.
TEST(KeychainSecretStore, WithoutCredentialStoreKeepsNothing) {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    KeychainSecretStore store(QStringLiteral("TrevandoTest"), std::chrono::seconds(5));
    EXPECT_TRUE(succeeded(run(store.write(QStringLiteral("session"), QByteArray("secret")))));
    EXPECT_FALSE(store.isAvailable());
    EXPECT_EQ(valueOf(run(store.read(QStringLiteral("session")))), std::nullopt);
    EXPECT_TRUE(succeeded(run(store.remove(QStringLiteral("session")))));
}

TEST(KeychainSecretStore, StoreDestroyedWhileReading) {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    auto store = std::make_unique<KeychainSecretStore>(QStringLiteral("TrevandoTest"));
    auto read = backend_test::start(store->read(QStringLiteral("session")));
    store.reset();
    ASSERT_TRUE(backend_test::spinUntil([&] { return read->done; }));
    EXPECT_FALSE(read->error);
    ASSERT_TRUE(read->value.has_value());
    EXPECT_FALSE(read->value->has_value());
}
