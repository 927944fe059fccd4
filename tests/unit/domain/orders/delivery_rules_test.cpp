/*
 * Tests the delivery rule functions that read backend rows as JSON records. They derive the
 * workflow status from the raw status, custody, dispatch and financial amounts, hide voided
 * invoices, and read rights from a scope. They also decide whether a delivery can be taken and
 * whether two scopes differ in any can_ flag. Every boolean rule here counts only a JSON true,
 * never the text "true".
 */
#include "domain/orders/delivery_rules.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Record json(const char* text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

// Sales and deposit both equal 5000 and the four other amounts are zero. With status delivered,
// this is the set that reaches "deposited".
constexpr const char* depositedFinancial =
    R"("confirmed_sales_minor":"5000","deposited_minor":"5000","cash_to_deposit_minor":"0",)"
    R"("uncollected_sales_minor":"0","unsold_minor":"0","sale_confirmation_pending_minor":"0")";

// Builds a delivered row with a financial object. Extra keys are spliced in before it, so extra
// must start with a comma or be empty.
std::string delivered(const std::string& extra, const std::string& financial) {
    return R"({"status":"delivered")" + extra + R"(,"financial":{)" + financial + "}}";
}

} // namespace

// Each case is checked against the whole rule list: the first rule that applies decides the
// status.
TEST(DeliveryWorkflowStatus, FollowsTheFirstRuleThatApplies) {
    const std::string full = depositedFinancial;
    // The uncollected amount is absent instead of zero, and that alone keeps the status at
    // delivered.
    const std::string withoutUncollected = R"("confirmed_sales_minor":"5000","deposited_minor":"5000",)"
                                           R"("cash_to_deposit_minor":"0","unsold_minor":"0",)"
                                           R"("sale_confirmation_pending_minor":"0")";
    // A deposit one minor unit short of confirmed sales (4999 vs 5000) is not enough.
    const std::string underDeposited = R"("confirmed_sales_minor":"5000","deposited_minor":"4999",)"
                                       R"("cash_to_deposit_minor":"0","uncollected_sales_minor":"0",)"
                                       R"("unsold_minor":"0","sale_confirmation_pending_minor":"0")";
    // Amounts may be JSON numbers or strings. A deposit beyond 64-bit range still compares as at
    // least 5000, and "-0" counts as zero.
    const std::string overDepositedAsNumbers =
        R"("confirmed_sales_minor":5000,"deposited_minor":"90000000000000000000000",)"
        R"("cash_to_deposit_minor":0,"uncollected_sales_minor":"0",)"
        R"("unsold_minor":"-0","sale_confirmation_pending_minor":"0")";
    // All zeros, sales included, stays delivered: nothing sold means nothing to deposit.
    const std::string nothingSold = R"("confirmed_sales_minor":"0","deposited_minor":"0",)"
                                    R"("cash_to_deposit_minor":"0","uncollected_sales_minor":"0",)"
                                    R"("unsold_minor":"0","sale_confirmation_pending_minor":"0")";
    // A cash amount of 0.5 is not zero, so the row is not deposited.
    const std::string fractional = R"("confirmed_sales_minor":"5000","deposited_minor":"5000",)"
                                   R"("cash_to_deposit_minor":0.5,"uncollected_sales_minor":"0",)"
                                   R"("unsold_minor":"0","sale_confirmation_pending_minor":"0")";
    // Notable cases: an unknown or non-text workflow_status is ignored and the raw status is used.
    // A failed delivery becomes cancelled when never dispatched and recovery_pending once
    // dispatched. Unknown text is returned unchanged, while a numeric or absent status becomes
    // planned.
    const std::string cases[][3] = {
        {"backend workflow wins", R"({"workflow_status":"deposited","status":"planned"})", "deposited"},
        {"unknown workflow falls through", R"({"workflow_status":"in_transit","status":"planned"})",
         "planned"},
        {"non-text workflow falls through", R"({"workflow_status":3,"status":"in_transit"})", "assigned"},
        {"in transit", R"({"status":"in_transit"})", "assigned"},
        {"ready with custody", R"({"status":"ready_for_pickup","has_custody":true})", "assigned"},
        {"ready without custody", R"({"status":"ready_for_pickup"})", "planned"},
        {"assigned, custody as text", R"({"status":"assigned","has_custody":"true"})", "planned"},
        {"failed at the depot", R"({"status":"failed","dispatched_at":null})", "cancelled"},
        {"failed after dispatch", R"({"status":"failed","dispatched_at":"2024-05-15T10:05:00Z"})",
         "recovery_pending"},
        {"returned with custody", R"({"status":"returned","has_custody":true})", "recovery_pending"},
        {"cancelled, key absent", R"({"status":"cancelled"})", "cancelled"},
        {"partial passes through", R"({"status":"partially_delivered"})", "partially_delivered"},
        {"unknown text passes through", R"({"status":"lost_in_space"})", "lost_in_space"},
        {"numeric status", R"({"status":7})", "planned"},
        {"no status", R"({})", "planned"},
        {"deposited", delivered("", full), "deposited"},
        {"uncollected missing", delivered("", withoutUncollected), "delivered"},
        {"confirmation pending", delivered(R"(,"delivery_confirmation_pending":true)", full), "delivered"},
        {"deposit below sales", delivered("", underDeposited), "delivered"},
        {"big and numeric amounts", delivered("", overDepositedAsNumbers), "deposited"},
        {"nothing sold", delivered("", nothingSold), "delivered"},
        {"fractional amount", delivered("", fractional), "delivered"},
        {"no financial record", R"({"status":"delivered"})", "delivered"},
    };
    for (const auto& [name, row, expected] : cases)
        EXPECT_EQ(deliveryWorkflowStatus(json(row.c_str())), QString::fromStdString(expected)) << name;
}

// Only a JSON true in invoice_voided removes a row. The text "true" and false keep it, and the
// survivors stay in input order.
TEST(DeliveryOrdersShown, DropsOnlyVoidedInvoicesAndKeepsOrder) {
    const Records rows{json(R"({"delivery_id":"a"})"), json(R"({"delivery_id":"b","invoice_voided":true})"),
                       json(R"({"delivery_id":"c","invoice_voided":"true"})"),
                       json(R"({"delivery_id":"d","invoice_voided":false})")};
    const Records shown = deliveryOrdersShown(rows);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(textOf(shown[0], u"delivery_id"), u"a");
    EXPECT_EQ(textOf(shown[1], u"delivery_id"), u"c");
    EXPECT_EQ(textOf(shown[2], u"delivery_id"), u"d");
}

// Supervising follows can_supervise, can_manage or can_assign. A staff scope needs can_supervise
// or can_manage, and any can_assign makes it non-staff.
TEST(DeliveryScopeRights, SuperviseAndStaff) {
    struct Case {
        const char* name;
        std::optional<Record> scope;
        bool supervises;
        bool staff;
    };
    const Case cases[] = {
        {"no scope", std::nullopt, false, false},
        {"courier only", json(R"({"can_work_as_courier":true})"), false, false},
        {"supervisor", json(R"({"can_supervise":true})"), true, true},
        {"manager", json(R"({"can_manage":true})"), true, true},
        {"owner", json(R"({"can_assign":true})"), true, false},
        {"owner and supervisor", json(R"({"can_assign":true,"can_supervise":true})"), true, false},
        {"flag as text", json(R"({"can_supervise":"true"})"), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canSuperviseDeliveries(c.scope), c.supervises) << c.name;
        EXPECT_EQ(isDeliveryStaffScope(c.scope), c.staff) << c.name;
    }
}

// A row qualifies only with can_claim set to true, a status of planned, ready_for_pickup or
// assigned, and no custody. The courier must be explicitly null or the row must be is_mine; an
// absent courier key fails.
TEST(CanTakeDelivery, RequiresEveryCondition) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"can_claim":true,"courier_member_id":null,"status":"planned"})", true},
        {R"({"can_claim":true,"courier_member_id":null,"status":"ready_for_pickup"})", true},
        {R"({"can_claim":true,"courier_member_id":"m1","is_mine":true,"status":"assigned"})", true},
        // Another courier's order, even when the backend lets the user claim.
        {R"({"can_claim":true,"courier_member_id":"m2","is_mine":false,"status":"assigned"})", false},
        // The assignment is hidden from this user.
        {R"({"can_claim":true,"status":"planned"})", false},
        {R"({"can_claim":true,"courier_member_id":null,"status":"planned","has_custody":true})", false},
        {R"({"can_claim":"true","courier_member_id":null,"status":"planned"})", false},
        {R"({"can_claim":true,"courier_member_id":null,"status":"in_transit"})", false},
        {R"({"can_claim":true,"courier_member_id":null,"status":1})", false},
    };
    for (const auto& [row, expected] : cases)
        EXPECT_EQ(canTakeDelivery(json(row)), expected) << row;
}

// Only keys starting with "can_" are compared, so store_name and "cannot" are ignored. A missing
// flag equals false, and only a JSON true counts as set: 1 and "true" read as unset.
TEST(DeliveryCapabilitiesChanged, ComparesTheUnionOfCanFlags) {
    const char* base = R"({"workspace_id":"w","store_id":"s","store_name":"A","can_manage":true})";
    const std::tuple<const char*, const char*, bool> cases[] = {
        {base, R"({"workspace_id":"w","store_id":"s","store_name":"B","can_manage":true})", false},
        {base, R"({"workspace_id":"w","store_id":"s","can_manage":true,"can_view_financial":true})", true},
        {base, R"({"workspace_id":"w","store_id":"s","can_manage":true,"can_view_financial":false})", false},
        {base, R"({"workspace_id":"w","store_id":"s"})", true},
        {base, R"({"can_manage":"true"})", true},
        {R"({"can_future_right":true})", R"({})", true},
        {R"({"can_manage":1})", R"({})", false},
        {R"({"cannot":true})", R"({})", false},
    };
    // Each pair is also checked in reverse, so the comparison must be symmetric.
    for (const auto& [before, after, expected] : cases) {
        EXPECT_EQ(deliveryCapabilitiesChanged(json(before), json(after)), expected)
            << before << " → " << after;
        EXPECT_EQ(deliveryCapabilitiesChanged(json(after), json(before)), expected)
            << after << " → " << before;
    }
    // A missing previous scope behaves like one with every flag false.
    EXPECT_FALSE(deliveryCapabilitiesChanged(std::nullopt, json(R"({"can_manage":false})")));
    EXPECT_TRUE(deliveryCapabilitiesChanged(std::nullopt, json(R"({"can_manage":true})")));
}
