/*
 * Checks that the precomputed DeliveryFeed index gives the same answers as the row-by-row rules.
 * Each test builds the index from a list of JSON delivery rows. It then compares the index's
 * per-row predicates, filter result, derived facts and pending declarations with
 * deliveryOrdersShown, filterDeliveryFeed, the matches* functions, deliveryWorkflowStatus and
 * pendingDeliveryDeclarations on the same rows. Further tests cover how the index recognises the
 * list it was built from, how replacing one row derives that row again, and whether a list of
 * thousands of rows gives the same answers as the small sample.
 */
#include "domain/orders/delivery_declarations.h"
#include "domain/orders/delivery_feed.h"
#include "domain/orders/delivery_rules.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Parses a JSON literal into a Record. A syntax error fails the current test and prints the text,
// but the test goes on with an empty object, because QJsonDocument::object() returns one for an
// invalid document.
Record json(const char* text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

// Rows chosen to hit every branch of the rules the index stands in for.
Records sampleRows() {
    // Row ids a to j are also positions 0 to 9. The mix covers several cases: null and absent
    // courier ids, numeric courier ids and invoice numbers, and invoice FAC-1 on two rows. It also
    // has one well-formed pending status event and one cash event whose amount is text, so each
    // filter sees both matching and non-matching rows.
    return {
        json(R"({"delivery_id":"a","invoice_number":"FAC-1","order_id":"CMD-7","courier_member_id":"m1",
                 "courier_name":"KOFFI Mensah","status":"in_transit","is_mine":true,"has_custody":true,
                 "financial":{"cash_to_deposit_minor":"1500","confirmed_sales_minor":"1500"}})"),
        json(R"({"delivery_id":"b","invoice_number":"FAC-1","order_id":"CMD-8","courier_member_id":null,
                 "status":"planned","can_claim":true,"invoice_voided":true})"),
        json(R"({"delivery_id":"c","invoice_number":"FAC-2","order_id":12,"courier_member_id":"m2",
                 "courier_name":"Awa","status":"failed","dispatched_at":"2024-05-15T09:00:00Z","is_on_hold":true})"),
        json(R"({"delivery_id":"d","order_id":"CMD-9","status":"planned","can_claim":true})"),
        json(R"({"delivery_id":"e","invoice_number":7,"courier_member_id":7,"status":"partially_delivered",
                 "is_on_hold":true})"),
        json(R"({"delivery_id":"f","invoice_number":"FAC-3","courier_member_id":"m1","courier_name":"Koffi",
                 "status":"delivered","financial":{"confirmed_sales_minor":"5000","deposited_minor":"5000",
                 "cash_to_deposit_minor":"0","uncollected_sales_minor":"0","unsold_minor":"0",
                 "sale_confirmation_pending_minor":"0"}})"),
        json(R"({"delivery_id":"g","invoice_number":"FAC-0042","order_id":"CMD-7","courier_member_id":"m2",
                 "status":"delivered","events":[{"id":"s1","kind":"status","payload":{"status":"delivered",
                 "lines":[{"order_line_id":"l1","quantity_milliunits":1000}]}}]})"),
        json(R"({"delivery_id":"h","invoice_number":"FAC-4","courier_member_id":null,"status":"cancelled",
                 "financial":{"sale_confirmation_pending_minor":"10","cancelled_minor":"10"},
                 "events":[{"id":"k","kind":"cash_declared","payload":{"amount_minor":"1"}}]})"),
        json(R"({"delivery_id":"i","workflow_status":"deposited","status":"planned","courier_member_id":"m3",
                 "delivery_confirmation_pending":true,"financial":{"unsold_minor":"3"}})"),
        json(R"({"delivery_id":"j","status":"ready_for_pickup","courier_member_id":"m1","is_mine":true,
                 "can_claim":true,"courier_name":null})"),
    };
}

// Computes the expected filter result from the rules alone. Shown rows pass through
// filterDeliveryFeed, and each kept row is mapped back to its position in rows by delivery_id, so
// the result can be compared with DeliveryFeed::filter, which returns positions. This relies on
// distinct ids: a duplicate id maps to its later position, and a missing id maps to 0.
QList<qsizetype> reference(const Records& rows, const DeliveryFeedCriteria& criteria) {
    QHash<QString, qsizetype> positionOf;
    for (qsizetype i = 0; i < rows.size(); ++i)
        positionOf.insert(textOf(rows[i], u"delivery_id"), i);
    QList<qsizetype> positions;
    for (const Record& kept : filterDeliveryFeed(deliveryOrdersShown(rows), criteria))
        positions.append(positionOf.value(textOf(kept, u"delivery_id")));
    return positions;
}

} // namespace

// Checks each per-row predicate against its rule, row by row. isShown is compared with whether
// deliveryOrdersShown keeps the single row, followed by every assignment, financial and
// supervision filter value. The courier keys are the special all and unassigned keys, two ids from
// the sample, an unknown id, and 7, which row e carries as a number rather than text.
TEST(DeliveryFeed, PredicatesAgreeWithTheRules) {
    const Records rows = sampleRows();
    const DeliveryFeed index(rows);
    // The index keeps one entry per input row, shown or not, so index positions line up with rows.
    ASSERT_EQ(index.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Record& row = rows[i];
        const std::string id = textOf(row, u"delivery_id").toStdString();
        EXPECT_EQ(index.isShown(i), deliveryOrdersShown({row}).size() == 1) << id;
        for (const DeliveryAssignmentFilter filter : deliveryAssignmentFilters)
            EXPECT_EQ(index.matchesAssignment(i, filter), matchesDeliveryAssignment(row, filter)) << id;
        for (const DeliveryFinancialFilter filter : deliveryFinancialFilters)
            EXPECT_EQ(index.matchesFinancial(i, filter), matchesDeliveryFinancial(row, filter)) << id;
        for (const QString& courier : {u"all"_s, u"unassigned"_s, u"m1"_s, u"m2"_s, u"zz"_s, u"7"_s}) {
            for (const DeliverySupervisionState state : deliverySupervisionStates) {
                EXPECT_EQ(index.matchesSupervision(i, courier, state),
                          matchesDeliverySupervision(row, courier, state))
                    << id << " " << courier.toStdString() << " "
                    << deliverySupervisionStateName(state).toStdString();
            }
        }
    }
}

// Runs the filter over the full cross product of criteria values and compares each result with
// reference. Any interaction between criteria that the index handles differently from the rules
// therefore shows up as a mismatch.
TEST(DeliveryFeed, FilterAgreesWithTheRulesForEveryCombination) {
    const Records rows = sampleRows();
    const DeliveryFeed index(rows);
    int combinations = 0;
    // link is either unset or FAC-1, the invoice shared by rows a and b.
    for (const std::optional<QString>& link : {std::optional<QString>(), std::optional<QString>(u"FAC-1"_s)})
        for (const DeliveryAssignmentFilter assignment : deliveryAssignmentFilters)
            for (const DeliveryFinancialFilter money : deliveryFinancialFilters)
                for (const bool supervises : {false, true})
                    for (const QString& courier : {u"all"_s, u"unassigned"_s, u"m1"_s, u"zz"_s})
                        for (const DeliverySupervisionState state : deliverySupervisionStates)
                            for (const QString& search :
                                 {u""_s, u"fac"_s, u"  KOFFI "_s, u"fac-0042 cmd"_s, u"12"_s}) {
                                // The searches cover five cases: empty text, a prefix in another
                                // case, padded upper-case text, two words that must both match,
                                // and a number that row c carries as a numeric order_id.
                                const DeliveryFeedCriteria criteria{link,    assignment, money, supervises,
                                                                    courier, state,      search};
                                // ASSERT stops at the first mismatch, so a failing combination is
                                // reported once with all its criteria rather than repeated for
                                // thousands of cases.
                                ASSERT_EQ(index.filter(criteria), reference(rows, criteria))
                                    << "link " << link.value_or(u"-"_s).toStdString() << ", assignment "
                                    << deliveryAssignmentFilterName(assignment).toStdString() << ", money "
                                    << deliveryFinancialFilterName(money).toStdString() << ", supervises "
                                    << supervises << ", courier " << courier.toStdString() << ", state "
                                    << deliverySupervisionStateName(state).toStdString() << ", search '"
                                    << search.toStdString() << "'";
                                ++combinations;
                            }
    // The count is the product of the loop sizes: 2 links, 5 assignment filters, 7 financial
    // filters, 2 supervises values, 4 couriers, 9 states and 5 searches, 25200 in all. It fails
    // when any filter list gains or loses a value.
    EXPECT_EQ(combinations, 2 * 5 * 7 * 2 * 4 * 9 * 5);
}

// isFor accepts the very list the feed was built from, but not an equal list parsed again and not
// a shortened copy. It therefore goes by the snapshot rather than by content alone.
TEST(DeliveryFeed, KnowsTheListItWasBuiltFrom) {
    const Records rows = sampleRows();
    const DeliveryFeed index(rows);
    EXPECT_TRUE(index.isFor(rows));
    EXPECT_FALSE(index.isFor(sampleRows())); // equal content, another snapshot
    Records changed = rows;
    changed.removeLast();
    EXPECT_FALSE(index.isFor(changed));
    // rowsAt returns rows in the order of the positions given, here row 2 before row 0.
    EXPECT_EQ(index.rowsAt({2, 0}), (Records{rows[2], rows[0]}));
    // A default-constructed feed holds no rows, so any filter yields no positions.
    EXPECT_TRUE(DeliveryFeed().filter({}).isEmpty());
}

// Compares the feed's cached workflow status text and pending declarations with the rules for
// every row. Two broken rows are added to the sample: k has a text quantity and a boolean amount,
// and l has an unknown status and events that are not an array.
TEST(DeliveryFeed, FactsAgreeWithTheRowRules) {
    Records rows = sampleRows();
    // Malformed events and amounts, and an unknown raw status, next to the sample's well-formed rows.
    rows.append(json(R"({"delivery_id":"k","status":"delivered","events":[{"id":"x","kind":"status",
                         "payload":{"status":"delivered","lines":[{"order_line_id":"l1",
                         "quantity_milliunits":"lots"}]}}],"financial":{"confirmed_sales_minor":true}})"));
    rows.append(json(R"({"delivery_id":"l","status":"lost_in_space","events":"nope"})"));
    const DeliveryFeed feed(rows);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Record& row = rows[i];
        const std::string id = textOf(row, u"delivery_id").toStdString();
        EXPECT_EQ(feed.workflowStatusText(i), deliveryWorkflowStatus(row)) << id;
        std::optional<Records> expected;
        // pendingDeliveryDeclarations throws on unreadable events. The feed must store no value
        // instead of throwing, so expected stays empty when an exception is caught.
        try {
            expected = pendingDeliveryDeclarations(row);
        } catch (const std::exception&) {
        }
        EXPECT_EQ(feed.pendingDeclarations(i), expected) << id;
    }
    // Row l's unknown raw status passes through unchanged as the workflow status text.
    EXPECT_EQ(feed.workflowStatusText(rows.size() - 1), u"lost_in_space"_s);
    // Row k, second to last, has an unreadable quantity in its status event, so no pending list
    // can be derived for it.
    EXPECT_FALSE(feed.pendingDeclarations(rows.size() - 2).has_value());
    // Position 6 is row g, whose one delivered status event still waits for confirmation.
    EXPECT_EQ(feed.pendingDeclarations(6)->size(), 1) << "g's delivery waits for its confirmation";
}

// replace swaps one row and derives its entry again. The filter, row, facts and isFor all follow
// the new row, while the list the feed was built from stays as it was.
TEST(DeliveryFeed, AReplacedRowIsDerivedAgain) {
    const Records rows = sampleRows();
    DeliveryFeed feed(rows);
    DeliveryFeedCriteria mine;
    mine.assignment = DeliveryAssignmentFilter::mine;
    mine.search = u"claimed"_s;
    // Before the change, no row is both mine and matching the search text.
    ASSERT_TRUE(feed.filter(mine).isEmpty());

    // Row d is a claimable, planned row with no courier key. Adding is_mine, a courier name and
    // in_transit status turns it into a row of mine whose name matches the search.
    Record claimed = rows[3];
    claimed.insert(u"is_mine"_s, true);
    claimed.insert(u"courier_name"_s, u"Claimed"_s);
    claimed.insert(u"status"_s, u"in_transit"_s);
    feed.replace(3, claimed);

    EXPECT_EQ(feed.filter(mine), QList<qsizetype>{3});
    EXPECT_EQ(feed.row(3), claimed);
    // The facts are derived again too: this in_transit row of mine yields the assigned workflow.
    EXPECT_EQ(feed.facts(3).workflow, DeliveryWorkflowStatus::assigned);
    EXPECT_FALSE(rows[3].contains(u"is_mine")) << "the snapshot the feed was built from is unchanged";
    EXPECT_FALSE(feed.isFor(rows)) << "a replaced row makes the feed a new list";
}

TEST(DeliveryFeed, ALargeFeedIsDerivedAsRowByRow) {
    // Enough rows for the derivation to be spread over several threads.
    Records rows;
    const Records samples = sampleRows();
    // Makes 400 copies of the ten samples, 4000 rows in all. Each copy gets a distinct delivery_id
    // such as a-0, so reference can still map ids back to positions.
    for (int copy = 0; copy < 400; ++copy) {
        for (Record row : samples) {
            row.insert(u"delivery_id"_s, u"%1-%2"_s.arg(textOf(row, u"delivery_id")).arg(copy));
            rows.append(row);
        }
    }
    const DeliveryFeed feed(rows);
    ASSERT_EQ(feed.size(), rows.size());
    // Every 37th row is checked. Since 37 and 10 share no factor, the sampled rows cycle through
    // all ten sample kinds.
    for (qsizetype i = 0; i < rows.size(); i += 37) {
        EXPECT_EQ(feed.workflowStatusText(i), deliveryWorkflowStatus(rows[i])) << i;
        EXPECT_EQ(feed.facts(i).courierId, deliveryOrderFacts(rows[i]).courierId) << i;
    }
    // The whole list is filtered twice: once for a supervisor looking for courier m1 by name, and
    // once with the salePending money filter.
    DeliveryFeedCriteria criteria;
    criteria.supervises = true;
    criteria.courier = u"m1"_s;
    criteria.search = u"koffi"_s;
    EXPECT_EQ(feed.filter(criteria), reference(rows, criteria));
    // The criteria are reset to defaults first so that the supervision settings do not carry over
    // into the money check.
    criteria = {};
    criteria.money = DeliveryFinancialFilter::salePending;
    EXPECT_EQ(feed.filter(criteria), reference(rows, criteria));
}
