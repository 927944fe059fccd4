/*
 * Tests a store that keeps at most one pending request per user, as JSON text under a per-user
 * preference key, using an in-memory preference store whose writes and flushes can be made to
 * fail. Saving a value writes and then flushes it, and saving nullopt removes the key. Both report
 * false unless the write and the flush both succeed, and a failed save puts back whatever was
 * stored before. Loading returns the request only when its text has the expected shape. It removes
 * text that is not a JSON object and other users' pending keys, and leaves objects of an unknown
 * shape in place.
 */
#include "data/memory_preference_store.h"
#include "data/shared_pending_mutation_store.h"

#include <QJsonDocument>
#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using ::testing::UnorderedElementsAre;

namespace {

// Splices the rpc name into raw JSON text, so the name must hold no quote or backslash. The
// non-ASCII guillemets in the reason check that text survives the round trip unchanged.
Record request(const char* rpc = "trevando_reassign_v1") {
    return QJsonDocument::fromJson(QByteArray(R"({"rpc":")") + rpc + R"(","params":{"w":"w1","d":"d1","r":4,
        "k":"1718000000000000-d1-reassign","m":"m2","reason":"Renfort « Bastos »"},
        "scope":{"workspace_id":"w1","store_id":"s1"}})")
        .object();
}

// Members initialise in declaration order, so the preferences exist before the store for "user-a"
// takes its shared pointer.
struct Stores {
    std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
    SharedPendingMutationStore store{preferences, u"user-a"_s};
};

TEST(SharedPendingMutationStore, SavesDurablyAndLoadsTheSameRequest) {
    Stores s;
    EXPECT_EQ(s.store.key(), u"trevando.pending.user-a"_s);
    EXPECT_EQ(s.store.load(), std::nullopt);
    ASSERT_TRUE(s.store.save(request()));
    // No unsynced changes after the save shows that the save flushed the value, not only wrote it.
    EXPECT_FALSE(s.preferences->hasUnsyncedChanges());
    EXPECT_EQ(s.store.load(), request());
    // A new store for the same user (a restart) finds it too.
    EXPECT_EQ(SharedPendingMutationStore(s.preferences, u"user-a"_s).load(), request());

    // Clearing removes the key itself rather than leaving empty text behind.
    ASSERT_TRUE(s.store.save(std::nullopt));
    EXPECT_EQ(s.preferences->text(s.store.key()), std::nullopt);
    EXPECT_EQ(s.store.load(), std::nullopt);
    // Clearing when nothing is stored succeeds.
    EXPECT_TRUE(s.store.save(std::nullopt));
}

// A refused write and a refused flush both make the save fail, whether it stores a request or
// clears one.
TEST(SharedPendingMutationStore, ASaveThatIsNotFlushedIsAFailure) {
    Stores refused;
    refused.preferences->setFailWrites(true);
    EXPECT_FALSE(refused.store.save(request()));
    EXPECT_FALSE(refused.store.save(std::nullopt));

    Stores unflushed;
    unflushed.preferences->setFailSync(true);
    EXPECT_FALSE(unflushed.store.save(request()));
    EXPECT_FALSE(unflushed.store.save(std::nullopt));
}

TEST(SharedPendingMutationStore, AFailedSaveLeavesNothingBehindForALaterFlush) {
    Stores s;
    s.preferences->setFailSync(true);
    EXPECT_FALSE(s.store.save(request()));
    // The value written before the failed flush has been taken back out of memory, so no later
    // flush can persist it.
    EXPECT_EQ(s.preferences->text(s.store.key()), std::nullopt) << "nothing left in memory";

    // The next flush (any later preference write, or quitting) succeeds.
    s.preferences->setFailSync(false);
    // A write of an unrelated key followed by a successful flush would carry any leftover pending
    // text to disk.
    ASSERT_TRUE(s.preferences->setText(u"trevando.theme"_s, u"dark"_s));
    ASSERT_TRUE(s.preferences->sync());
    EXPECT_EQ(SharedPendingMutationStore(s.preferences, u"user-a"_s).load(), std::nullopt)
        << "a request reported as not saved never comes back as pending";

    // A request that was already stored stays as it was.
    ASSERT_TRUE(s.store.save(request("trevando_claim_v1")));
    // With a claim already stored, a failed save of a reassign restores the claim rather than
    // clearing the key.
    s.preferences->setFailSync(true);
    EXPECT_FALSE(s.store.save(request()));
    s.preferences->setFailSync(false);
    ASSERT_TRUE(s.preferences->sync());
    EXPECT_EQ(s.store.load(), request("trevando_claim_v1"));
}

TEST(SharedPendingMutationStore, LoadDiscardsRequestsOfOtherUsersOnly) {
    Stores s;
    SharedPendingMutationStore other(s.preferences, u"user-b"_s);
    ASSERT_TRUE(other.save(request("trevando_claim_v1")));
    ASSERT_TRUE(s.store.save(request()));
    ASSERT_TRUE(s.preferences->setText(u"trevando.scope.v1.user-b"_s, u"{}"_s));
    ASSERT_TRUE(s.preferences->setText(u"trevando.pendingx"_s, u"unrelated"_s));
    // Records the flush count so the check after load can show that load flushed its removals.
    const int syncs = s.preferences->syncCount();

    EXPECT_EQ(s.store.load(), request());
    // Only user-b's pending key is gone. A scope key that names user-b survives, and so does a key
    // that shares the prefix without the dot.
    EXPECT_THAT(s.preferences->keys(),
                UnorderedElementsAre(u"trevando.pending.user-a"_s, u"trevando.scope.v1.user-b"_s,
                                     u"trevando.pendingx"_s));
    EXPECT_GT(s.preferences->syncCount(), syncs);
    // The other user's request was removed by load, not merely skipped.
    EXPECT_EQ(other.load(), std::nullopt);
}

TEST(SharedPendingMutationStore, UnusableTextIsRemovedAndAnUnknownShapeIsLeftInPlace) {
    struct Case {
        const char* name;
        QString text;
        bool removed;
    };
    // Text that is not a JSON object (bad JSON, a list, a string) is removed. An object with an
    // unaccepted rpc, or with rpc, params or scope missing or of the wrong type, loads as nothing
    // but stays stored.
    const QList<Case> cases = {
        {"not JSON", u"{\"rpc\":"_s, true},
        {"a list", u"[1]"_s, true},
        {"a string", u"\"trevando_claim_v1\""_s, true},
        {"another function", uR"({"rpc":"trevando_open_shop_v1","params":{},"scope":{}})"_s, false},
        {"rpc missing", uR"({"params":{},"scope":{}})"_s, false},
        {"params a list", uR"({"rpc":"trevando_claim_v1","params":[],"scope":{}})"_s, false},
        {"scope missing", uR"({"rpc":"trevando_claim_v1","params":{}})"_s, false},
        {"scope null", uR"({"rpc":"trevando_hold_v1","params":{},"scope":null})"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stores s;
        ASSERT_TRUE(s.preferences->setText(s.store.key(), c.text));
        EXPECT_EQ(s.store.load(), std::nullopt);
        EXPECT_EQ(s.preferences->text(s.store.key()).has_value(), !c.removed);
    }
    // Each of these six rpc names is accepted and round-trips through save and load.
    for (const char* rpc : {"trevando_claim_v1", "trevando_command_v1", "trevando_reassign_v1",
                            "trevando_release_v1", "trevando_cancel_at_depot_v1", "trevando_hold_v1"}) {
        Stores s;
        ASSERT_TRUE(s.store.save(request(rpc)));
        EXPECT_EQ(s.store.load(), request(rpc)) << rpc;
    }
}

} // namespace
