/*
 * Tests which routes a scope opens, and their labels. Only can_* flags set to JSON true count.
 * Orders and map are always present, and balance comes with can_view_financial. Supervision and
 * couriers come with can_manage, can_supervise or can_assign. When can_assign is set, supervision
 * moves after orders and balance instead of leading the list.
 */
#include "domain/scope/delivery_workspace_routes.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using R = DeliveryRoute;

namespace {

// Fixed workspace and store ids; each given flag is stored as JSON true.
Record scopeWith(std::initializer_list<QString> flags) {
    Record scope{{u"workspace_id"_s, u"w1"_s}, {u"store_id"_s, u"s1"_s}};
    for (const QString& flag : flags)
        scope.insert(flag, true);
    return scope;
}

// Maps routes to their display labels, in order.
QStringList labels(const QList<DeliveryRoute>& routes) {
    QStringList out;
    for (DeliveryRoute route : routes)
        out << deliveryWorkspaceRouteLabel(route);
    return out;
}

} // namespace

TEST(DeliveryWorkspaceRoutes, FollowTheRightsOfTheScope) {
    struct Case {
        const char* name;
        std::optional<Record> scope;
        QList<DeliveryRoute> routes;
    };
    const QList<Case> cases{
        {"no scope", std::nullopt, {R::orders, R::map}},
        {"courier", scopeWith({u"can_work_as_courier"_s}), {R::orders, R::map}},
        {"courier with money",
         scopeWith({u"can_work_as_courier"_s, u"can_view_financial"_s}),
         {R::orders, R::balance, R::map}},
        {"manager without assignment",
         scopeWith({u"can_manage"_s, u"can_view_financial"_s}),
         {R::supervision, R::orders, R::balance, R::map, R::couriers}},
        {"supervisor without money",
         scopeWith({u"can_supervise"_s}),
         {R::supervision, R::orders, R::map, R::couriers}},
        {"owner who assigns",
         scopeWith({u"can_manage"_s, u"can_assign"_s, u"can_view_financial"_s}),
         {R::orders, R::balance, R::supervision, R::map, R::couriers}},
        {"assigner without money",
         scopeWith({u"can_assign"_s}),
         {R::orders, R::supervision, R::map, R::couriers}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deliveryWorkspaceRoutes(c.scope), c.routes) << c.name;
}

// The string "true" and the number 1 count as unset, so only the routes open to every scope
// remain.
TEST(DeliveryWorkspaceRoutes, FlagsCountOnlyWhenJsonTrue) {
    Record scope = scopeWith({});
    scope.insert(u"can_manage"_s, u"true"_s);
    scope.insert(u"can_view_financial"_s, 1);
    EXPECT_EQ(deliveryWorkspaceRoutes(scope), (QList<DeliveryRoute>{R::orders, R::map}));
}

TEST(DeliveryWorkspaceRoutes, Labels) {
    EXPECT_EQ(labels(deliveryWorkspaceRoutes(scopeWith({u"can_work_as_courier"_s}))),
              (QStringList{u"Commandes"_s, u"Carte"_s}));
    EXPECT_EQ(labels(deliveryWorkspaceRoutes(scopeWith({u"can_manage"_s, u"can_view_financial"_s}))),
              (QStringList{u"Supervision"_s, u"Commandes"_s, u"Bilan & dépôts"_s, u"Carte"_s, u"Équipe"_s}));
    // The updates route has no label and yields an empty string.
    EXPECT_TRUE(deliveryWorkspaceRouteLabel(R::updates).isEmpty());
}
