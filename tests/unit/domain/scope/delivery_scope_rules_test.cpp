/*
 * Tests the scope rules. A scope's key is "workspace:store", and scopes are sorted by per-key
 * usage counts. A default scope is picked from a list, and the scope for an incoming link is
 * resolved within the link's workspace, falling back with a notice. The helpers build scope rows
 * and reduce results to store ids so they can be compared as text.
 */
#include "domain/scope/delivery_scope_rules.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// store_name is the upper-cased id, and courier sets can_work_as_courier to JSON true.
Record scope(const char* workspace, const char* store, bool courier = false) {
    return Record{{u"workspace_id"_s, QString::fromUtf8(workspace)},
                  {u"store_id"_s, QString::fromUtf8(store)},
                  {u"store_name"_s, QString::fromUtf8(store).toUpper()},
                  {u"can_work_as_courier"_s, courier}};
}

QStringList stores(const Records& scopes) {
    QStringList result;
    for (const Record& record : scopes)
        result.append(textOf(record, u"store_id"));
    return result;
}

QString storeOf(const std::optional<Record>& record) {
    return record ? textOf(*record, u"store_id") : u"<none>"_s;
}

const QString workspaceNotice =
    u"Vous n’avez pas accès à l’espace demandé par ce lien. Trevando reste sur votre espace habituel."_s;
const QString shopNotice =
    u"Vous n’avez pas accès à la boutique demandée par ce lien. Trevando ouvre une autre "
    u"boutique autorisée de cet espace."_s;

} // namespace

TEST(DeliveryScopeKey, JoinsWorkspaceAndStore) {
    EXPECT_EQ(deliveryScopeKey(scope("w1", "s1")), u"w1:s1");
}

// Counts are looked up by scope key, and a scope with no entry counts as zero. Ties keep list
// order (b before d, both at 5), and counts for keys not in the list, such as w:zz, are ignored.
TEST(SortScopesByUsage, DescendingCountsStableForTies) {
    const Records scopes{scope("w", "a"), scope("w", "b"), scope("w", "c"), scope("w", "d")};
    const DeliveryScopeUsage usage{{u"w:a"_s, 2}, {u"w:b"_s, 5}, {u"w:d"_s, 5}, {u"w:zz"_s, 9}};
    EXPECT_EQ(stores(sortScopesByUsage(scopes, usage)), (QStringList{u"b"_s, u"d"_s, u"a"_s, u"c"_s}));
    EXPECT_EQ(stores(sortScopesByUsage(scopes, {})), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
}

// The remembered scope wins if both its workspace and its store are still listed. Otherwise the
// first scope with can_work_as_courier is picked, else the first scope. An empty list yields none.
TEST(PickDeliveryScope, RememberedThenCourierThenFirst) {
    const Records scopes{scope("w1", "a"), scope("w1", "b", true), scope("w2", "b"), scope("w2", "c", true)};
    const Record rememberedTwoKeys{{u"workspace_id"_s, u"w2"_s}, {u"store_id"_s, u"b"_s}};
    const std::tuple<const char*, Records, std::optional<Record>, const char16_t*> cases[] = {
        {"no scopes", {}, rememberedTwoKeys, u"<none>"},
        {"remembered still listed", scopes, rememberedTwoKeys, u"b"},
        {"no remembered: first courier scope", scopes, std::nullopt, u"b"},
        {"remembered gone", scopes, scope("w9", "a"), u"b"},
        {"no courier scope", {scope("w1", "x"), scope("w1", "y")}, std::nullopt, u"x"},
    };
    for (const auto& [name, list, remembered, expected] : cases)
        EXPECT_EQ(storeOf(pickDeliveryScope(list, remembered)), QString::fromUtf16(expected)) << name;

    // Both identifiers must match, not just the store.
    const std::optional<Record> picked = pickDeliveryScope(scopes, rememberedTwoKeys);
    ASSERT_TRUE(picked);
    EXPECT_EQ(textOf(*picked, u"workspace_id"), u"w2");
}

// Only scopes of the link's workspace are candidates, and an unknown workspace yields no scope
// plus the workspace notice. Without a store, the pick rules apply within the workspace and there
// is no notice. A known store wins over the remembered scope. An unknown store, or one from
// another workspace, falls back to the workspace's first scope (b, not the courier scope c) and
// adds the shop notice.
TEST(DeliveryLinkScope, ResolvesAgainstTheScopesOfTheLinkWorkspace) {
    const Records scopes{scope("w1", "a"), scope("w2", "b"), scope("w2", "c", true), scope("w2", "d")};
    struct Case {
        const char* name;
        QString workspace;
        std::optional<QString> store;
        std::optional<Record> remembered;
        QString expectedStore;
        std::optional<QString> notice;
    };
    const Case cases[] = {
        {"unknown workspace", u"w9"_s, u"a"_s, std::nullopt, u"<none>"_s, workspaceNotice},
        {"workspace only: courier scope", u"w2"_s, std::nullopt, std::nullopt, u"c"_s, std::nullopt},
        {"workspace only: remembered", u"w2"_s, std::nullopt, scope("w2", "d"), u"d"_s, std::nullopt},
        {"workspace only: remembered elsewhere", u"w2"_s, std::nullopt, scope("w1", "a"), u"c"_s,
         std::nullopt},
        {"known shop", u"w2"_s, u"d"_s, scope("w2", "c"), u"d"_s, std::nullopt},
        {"shop of another workspace", u"w2"_s, u"a"_s, std::nullopt, u"b"_s, shopNotice},
        {"unknown shop", u"w1"_s, u"zz"_s, std::nullopt, u"a"_s, shopNotice},
    };
    for (const Case& c : cases) {
        const DeliveryLinkScope resolved =
            DeliveryLinkScope::resolve(scopes, c.workspace, c.store, c.remembered);
        EXPECT_EQ(storeOf(resolved.scope), c.expectedStore) << c.name;
        EXPECT_EQ(resolved.notice, c.notice) << c.name;
    }
}
