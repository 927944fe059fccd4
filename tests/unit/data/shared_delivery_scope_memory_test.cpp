/*
 * Tests SharedDeliveryScopeMemory over a MemoryPreferenceStore. Each user's remembered scope and
 * scope usage live under their own keys. A save keeps only workspace_id and store_id as compact
 * JSON and syncs the store; a load gives nothing unless the stored text is an object with both ids
 * as strings. Usage keeps only integer counts, and write failures are ignored rather than
 * reported.
 */
#include "data/memory_preference_store.h"
#include "data/shared_delivery_scope_memory.h"

#include <QJsonDocument>
#include <gmock/gmock.h>

using namespace Qt::StringLiterals;

namespace {

// The store is shared, so a second memory for another user can be opened over it.
struct Memory {
    std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
    SharedDeliveryScopeMemory memory{store, u"user-1"_s};

    // Writes raw text under a key, past the memory's own checks; ASSERT here returns only from
    // put.
    void put(const QString& key, const QString& text) { ASSERT_TRUE(store->setText(key, text)); }
};

// can_manage and store_name are dropped; the stored JSON has sorted keys and no spaces, and the
// save leaves nothing unsynced.
TEST(SharedDeliveryScopeMemory, RemembersOnlyTheTwoIdsOfAScope) {
    Memory m;
    EXPECT_EQ(m.memory.load(), std::nullopt);
    const Record scope{{u"workspace_id"_s, u"w1"_s},
                       {u"store_id"_s, u"s1"_s},
                       {u"can_manage"_s, true},
                       {u"store_name"_s, u"Ekwa Akwa"_s}};
    m.memory.save(scope);
    EXPECT_EQ(m.memory.scopeKey(), u"trevando.scope.v1.user-1"_s);
    EXPECT_EQ(m.store->text(u"trevando.scope.v1.user-1"_s), uR"({"store_id":"s1","workspace_id":"w1"})"_s);
    EXPECT_FALSE(m.store->hasUnsyncedChanges());
    EXPECT_EQ(m.memory.load(), (Record{{u"workspace_id"_s, u"w1"_s}, {u"store_id"_s, u"s1"_s}}));
    // Another user of the computer has a memory of his own.
    EXPECT_EQ(SharedDeliveryScopeMemory(m.store, u"user-2"_s).load(), std::nullopt);
}

// A numeric store_id, a missing store_id, an array, broken JSON and empty text all load as
// nothing, as does a flag stored under the key.
TEST(SharedDeliveryScopeMemory, AnUnusableRememberedScopeLoadsAsNone) {
    for (const QString& text : {uR"({"workspace_id":"w1","store_id":7})"_s, uR"({"workspace_id":"w1"})"_s,
                                uR"(["w1","s1"])"_s, u"{not json"_s, QString()}) {
        SCOPED_TRACE(text.toStdString());
        Memory m;
        m.put(m.memory.scopeKey(), text);
        EXPECT_EQ(m.memory.load(), std::nullopt);
    }
    Memory flagged;
    ASSERT_TRUE(flagged.store->setFlag(flagged.memory.scopeKey(), true));
    EXPECT_EQ(flagged.memory.load(), std::nullopt);
}

// Only whole numbers are kept, zero included; a quoted "3", 1.5, null and an array entry are
// dropped, and a top level that is not an object gives an empty map.
TEST(SharedDeliveryScopeMemory, UsageKeepsOnlyIntegerCounts) {
    Memory m;
    EXPECT_TRUE(m.memory.loadUsage().isEmpty());
    m.put(m.memory.usageKey(),
          uR"({"w1:s1":2,"w1:s2":"3","w1:s3":1.5,"w1:s4":null,"w2:s5":5,"w2:s6":[1],"w2:s7":0})"_s);
    const DeliveryScopeUsage expected{{u"w1:s1"_s, 2}, {u"w2:s5"_s, 5}, {u"w2:s7"_s, 0}};
    EXPECT_EQ(m.memory.loadUsage(), expected);

    for (const QString& text : {u"[1,2]"_s, u"not json"_s, u"3"_s}) {
        m.put(m.memory.usageKey(), text);
        EXPECT_TRUE(m.memory.loadUsage().isEmpty()) << text.toStdString();
    }
}

// While writes fail, saveUsage and save return quietly: the earlier usage stays, and no scope is
// remembered since none was saved before.
TEST(SharedDeliveryScopeMemory, UsageSurvivesASaveAndFailuresAreIgnored) {
    Memory m;
    const DeliveryScopeUsage usage{{u"w1:s1"_s, 4}, {u"w2:s2"_s, 1}};
    m.memory.saveUsage(usage);
    EXPECT_EQ(m.memory.usageKey(), u"trevando.scope.usage.v1.user-1"_s);
    EXPECT_EQ(m.memory.loadUsage(), usage);

    m.store->setFailWrites(true);
    m.memory.saveUsage({{u"w1:s1"_s, 5}});
    m.memory.save(Record{{u"workspace_id"_s, u"w9"_s}, {u"store_id"_s, u"s9"_s}});
    EXPECT_EQ(m.memory.loadUsage(), usage);
    EXPECT_EQ(m.memory.load(), std::nullopt);
}

} // namespace
