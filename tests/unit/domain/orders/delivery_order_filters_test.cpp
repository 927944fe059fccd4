/*
 * Tests for DeliveryOrderFilters, covering how the filters respond to a scope change, a courier
 * who has gone, dashboard shortcuts and building the feed criteria. Reset compares the new scope
 * with the store key and the two rights recorded at the previous reset. It clears the assignment,
 * courier, state and money filters when they differ, and always keeps the search text. The courier
 * choice is then checked against the couriers of the rows and an optional directory.
 */
#include "domain/orders/delivery_order_filters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Workspace is fixed at w1, so cases differ only by store and the supervise and financial flags.
Record scope(const QString& store, bool supervises, bool financial) {
    return Record{{u"workspace_id"_s, u"w1"_s},
                  {u"store_id"_s, store},
                  {u"can_supervise"_s, supervises},
                  {u"can_view_financial"_s, financial}};
}

// Only d1 names a courier (m1); d2 has a null courier, so the rows yield m1 alone.
const Records deliveries{
    Record{{u"delivery_id"_s, u"d1"_s}, {u"courier_member_id"_s, u"m1"_s}, {u"courier_name"_s, u"Awa"_s}},
    Record{{u"delivery_id"_s, u"d2"_s}, {u"courier_member_id"_s, QJsonValue()}},
};

// Filters chosen away from every "all".
DeliveryOrderFilters chosen() {
    DeliveryOrderFilters filters;
    filters.search = u"fac"_s;
    filters.assignment = DeliveryAssignmentFilter::mine;
    filters.courier = u"m1"_s;
    filters.state = DeliverySupervisionState::delivered;
    filters.money = DeliveryFinancialFilter::sold;
    return filters;
}

// The search is left out because reset never clears it; tests assert it separately.
bool allReset(const DeliveryOrderFilters& f) {
    return f.assignment == DeliveryAssignmentFilter::all && f.courier == u"all"_s &&
           f.state == DeliverySupervisionState::all && f.money == DeliveryFinancialFilter::all;
}

} // namespace

TEST(DeliveryOrderFilters, ResetOnlyWhenTheShopOrTheRightsChange) {
    const struct {
        const char* name;
        Record next;
        bool reset;
    } cases[] = {
        {"same shop and rights (a refresh)", scope(u"s1"_s, true, true), false},
        {"another shop", scope(u"s2"_s, true, true), true},
        {"supervision withdrawn", scope(u"s1"_s, false, true), true},
        {"amounts hidden", scope(u"s1"_s, true, false), true},
    };
    for (const auto& c : cases) {
        DeliveryOrderFilters filters = chosen();
        // Default filters hold no scope yet, so this first reset always counts as a change and
        // clears the chosen values.
        filters.reset(scope(u"s1"_s, true, true), deliveries, std::nullopt);
        ASSERT_TRUE(allReset(filters)) << "the first scope differs from none";
        // Fresh chosen values are rebuilt while the scope key and rights from the first reset are
        // kept, so the next reset compares c.next with s1, supervising and financial only.
        filters = [&] {
            DeliveryOrderFilters again = chosen();
            again.scopeKey = filters.scopeKey;
            again.supervises = filters.supervises;
            again.viewsFinancial = filters.viewsFinancial;
            return again;
        }();
        filters.reset(c.next, deliveries, std::nullopt);
        EXPECT_EQ(allReset(filters), c.reset) << c.name;
        EXPECT_EQ(filters.search, u"fac"_s) << c.name << ": the search survives";
    }
}

TEST(DeliveryOrderFilters, ACourierWhoLeftFallsBackToAll) {
    DeliveryOrderFilters filters;
    filters.reset(scope(u"s1"_s, true, true), deliveries, std::nullopt);
    filters.courier = u"m1"_s;
    // Same scope and rows still naming m1, so the courier choice is kept.
    filters.reset(scope(u"s1"_s, true, true), deliveries, std::nullopt);
    EXPECT_EQ(filters.courier, u"m1"_s) << "a courier of the rows";

    // Only d2 remains and its courier is null, so m1 is no longer found and the choice falls back
    // to "all".
    filters.reset(scope(u"s1"_s, true, true), {deliveries[1]}, std::nullopt);
    EXPECT_EQ(filters.courier, u"all"_s) << "gone from the rows";

    filters.courier = u"m7"_s;
    const Records directory{Record{{u"membership_id"_s, u"m7"_s}, {u"label"_s, u"Kofi"_s}}};
    // With no rows, a membership_id in the directory is enough to keep the courier.
    filters.reset(scope(u"s1"_s, true, true), {}, directory);
    EXPECT_EQ(filters.courier, u"m7"_s) << "listed in the directory";
    // "unassigned" is not in the directory, yet it survives the reset.
    filters.courier = u"unassigned"_s;
    filters.reset(scope(u"s1"_s, true, true), {}, directory);
    EXPECT_EQ(filters.courier, u"unassigned"_s);
}

// Opening a courier or a money filter from the dashboard replaces that one filter and returns the
// three others to all.
TEST(DeliveryOrderFilters, OpenedFromTheDashboardTheOtherFiltersGoBackToAll) {
    DeliveryOrderFilters courier = chosen();
    courier.openCourier(u"m2"_s);
    EXPECT_EQ(courier.courier, u"m2"_s);
    EXPECT_EQ(courier.state, DeliverySupervisionState::all);
    EXPECT_EQ(courier.money, DeliveryFinancialFilter::all);
    EXPECT_EQ(courier.assignment, DeliveryAssignmentFilter::all);

    DeliveryOrderFilters money = chosen();
    money.openMoneyFilter(DeliveryFinancialFilter::cashDue);
    EXPECT_EQ(money.money, DeliveryFinancialFilter::cashDue);
    EXPECT_EQ(money.courier, u"all"_s);
    EXPECT_EQ(money.state, DeliverySupervisionState::all);
    EXPECT_EQ(money.assignment, DeliveryAssignmentFilter::all);
}

// Courier and search are copied from the filters and the invoice number is passed through.
// Supervising needs a scope with can_supervise set, so a refused right or no scope gives false.
TEST(DeliveryOrderFilters, CriteriaSuperviseOnlyWhereTheScopeDoes) {
    const DeliveryOrderFilters filters = chosen();
    const DeliveryFeedCriteria supervising = filters.criteria(scope(u"s1"_s, true, true), u"FAC-9"_s);
    EXPECT_TRUE(supervising.supervises);
    EXPECT_EQ(supervising.linkInvoiceNumber, u"FAC-9"_s);
    EXPECT_EQ(supervising.courier, u"m1"_s);
    EXPECT_EQ(supervising.search, u"fac"_s);
    EXPECT_FALSE(filters.criteria(scope(u"s1"_s, false, true), std::nullopt).supervises);
    EXPECT_FALSE(filters.criteria(std::nullopt, std::nullopt).supervises);
}
