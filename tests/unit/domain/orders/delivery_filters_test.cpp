/*
 * Tests the row-level filter rules on hand-written JSON rows. It covers how the assignment,
 * supervision and financial filters decide on each row, the display labels of the filter values,
 * and the courier option list built from a directory or from the rows. Each case table pairs a row
 * and a filter value with the expected answer and names the case in the failure message, so a
 * change in one rule shows which edge case moved.
 */
#include "domain/orders/delivery_filters.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Takes std::string rather than const char*, so cases can be assembled by concatenation as in the
// sale-pending test.
Record json(const std::string& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

} // namespace

// An absent courier key and a null one are not the same. Only a null marks a row unassigned; among
// the filters tried, a row without the key matches only all. ready accepts a claimable row with a
// null courier, but not an in-transit row of mine or a claimable row already assigned to someone
// else.
TEST(MatchesDeliveryAssignment, TellsAbsentCourierKeyFromNull) {
    using F = DeliveryAssignmentFilter;
    const Record absent = json(R"({"can_claim":true,"status":"planned"})");
    const Record unassigned = json(R"({"can_claim":true,"status":"planned","courier_member_id":null})");
    const Record mine =
        json(R"({"status":"in_transit","courier_member_id":"m1","is_mine":true,"has_custody":true})");
    const Record other = json(R"({"can_claim":true,"status":"assigned","courier_member_id":"m2"})");
    const std::tuple<const char*, Record, F, bool> cases[] = {
        {"absent/assigned", absent, F::assigned, false},
        {"absent/unassigned", absent, F::unassigned, false},
        {"absent/ready", absent, F::ready, false},
        {"absent/all", absent, F::all, true},
        {"null/unassigned", unassigned, F::unassigned, true},
        {"null/assigned", unassigned, F::assigned, false},
        {"null/ready", unassigned, F::ready, true},
        {"mine/mine", mine, F::mine, true},
        {"mine/assigned", mine, F::assigned, true},
        {"mine/ready", mine, F::ready, false},
        {"other/mine", other, F::mine, false},
        {"other/ready", other, F::ready, false},
    };
    for (const auto& [name, row, filter, expected] : cases)
        EXPECT_EQ(matchesDeliveryAssignment(row, filter), expected) << name;
}

// The courier key is checked first, then the state. unassigned needs a null courier id, so a row
// without the key fails it but still passes all. The onHold state follows the is_on_hold flag, so
// an in-transit row on hold matches both inTransit and onHold. A failed row matches failed but not
// cancelled, and a returned row matches both cancelled and returned.
TEST(MatchesDeliverySupervision, CourierThenState) {
    using S = DeliverySupervisionState;
    const Record planned = json(R"({"status":"planned","courier_member_id":null})");
    const Record hidden = json(R"({"status":"planned"})");
    const Record carried = json(R"({"status":"in_transit","courier_member_id":"m1","is_on_hold":true})");
    const Record lost =
        json(R"({"status":"failed","courier_member_id":"m1","dispatched_at":"2024-05-15T10:00:00Z"})");
    const Record voidedAtDepot = json(R"({"status":"returned","courier_member_id":null})");
    const std::tuple<const char*, Record, const char16_t*, S, bool> cases[] = {
        {"unassigned row", planned, u"unassigned", S::awaitingPickup, true},
        {"hidden courier is not unassigned", hidden, u"unassigned", S::all, false},
        {"hidden courier under all", hidden, u"all", S::awaitingPickup, true},
        {"courier id", carried, u"m1", S::inTransit, true},
        {"other courier id", carried, u"m2", S::all, false},
        {"on hold ignores status", carried, u"all", S::onHold, true},
        {"not on hold", planned, u"all", S::onHold, false},
        {"failed is recovery", lost, u"m1", S::failed, true},
        {"failed is not cancelled", lost, u"m1", S::cancelled, false},
        {"returned at depot as cancelled", voidedAtDepot, u"all", S::cancelled, true},
        {"returned state is cancelled", voidedAtDepot, u"unassigned", S::returned, true},
        {"wrong state", planned, u"all", S::delivered, false},
    };
    for (const auto& [name, row, courier, state, expected] : cases)
        EXPECT_EQ(matchesDeliverySupervision(row, QStringView(courier), state), expected) << name;

    // A partially delivered row matches no specific state, only all; the loop expects true for all
    // alone.
    const Record partial = json(R"({"status":"partially_delivered","courier_member_id":"m1"})");
    for (const S state : deliverySupervisionStates) {
        EXPECT_EQ(matchesDeliverySupervision(partial, u"m1", state), state == S::all)
            << deliverySupervisionStateName(state).toStdString();
    }
}

// An amount counts only as a positive whole number of minor units, written either as a digit
// string or as a JSON integer. Zero, negative values, decimals, exponent form, null and leading
// spaces all fail, while a digit string too long for 64 bits still counts. A financial value that
// is not an object is ignored, as is an amount at the top level of the row, and all matches even
// an empty row.
TEST(MatchesDeliveryFinancial, AmountsArePositiveMinorAmounts) {
    using F = DeliveryFinancialFilter;
    const std::tuple<const char*, F, bool> cases[] = {
        {R"({"financial":{"confirmed_sales_minor":"1"}})", F::sold, true},
        {R"({"financial":{"confirmed_sales_minor":"0"}})", F::sold, false},
        {R"({"financial":{"confirmed_sales_minor":"-5"}})", F::sold, false},
        {R"({"financial":{"confirmed_sales_minor":"123456789012345678901234567890"}})", F::sold, true},
        {R"({"financial":{"cash_to_deposit_minor":250}})", F::cashDue, true},
        {R"({"financial":{"cash_to_deposit_minor":2.5}})", F::cashDue, false},
        {R"({"financial":{"deposited_minor":"1e3"}})", F::deposited, false},
        {R"({"financial":{"deposited_minor":null}})", F::deposited, false},
        {R"({"financial":{"unsold_minor":" 5"}})", F::unsold, false},
        {R"({"financial":{"unsold_minor":"5"}})", F::unsold, true},
        {R"({"financial":{"cancelled_minor":"7"}})", F::cancelled, true},
        {R"({"financial":{"cancelled_minor":"7"}})", F::sold, false},
        {R"({"financial":"5000","confirmed_sales_minor":"5000"})", F::sold, false},
        {R"({})", F::cancelled, false},
        {R"({})", F::all, true},
    };
    for (const auto& [row, filter, expected] : cases)
        EXPECT_EQ(matchesDeliveryFinancial(json(row), filter), expected)
            << row << " / " << deliveryFinancialFilterName(filter).toStdString();
}

// salePending has three routes: the delivery_confirmation_pending flag, a pending delivered status
// declaration among the events, or a positive sale_confirmation_pending_minor amount. A
// well-formed cash declaration is not a sale to confirm and matches nothing on its own.
TEST(MatchesDeliveryFinancial, SalePendingThroughFlagDeclarationOrAmount) {
    const std::string pendingStatus =
        R"({"id":"s1","kind":"status","payload":{"status":"delivered","lines":[{"order_line_id":"l1","quantity_milliunits":1000}]}})";
    // malformed differs from pendingCash only in writing amount_minor as a string, which makes the
    // whole events list unreadable.
    const std::string malformed = R"({"id":"k1","kind":"cash_declared","payload":{"amount_minor":"5000"}})";
    const std::string pendingCash = R"({"id":"k2","kind":"cash_declared","payload":{"amount_minor":5000}})";
    const std::pair<std::string, bool> cases[] = {
        // Without a financial record only the flag or a pending delivery declaration count.
        {R"({"delivery_confirmation_pending":true})", true},
        {R"({"events":[)" + pendingStatus + "]}", true},
        {R"({"events":[)" + pendingCash + "]}", false},
        {R"({})", false},
        {R"({"financial":{"sale_confirmation_pending_minor":"300"}})", true},
        {R"({"financial":{"sale_confirmation_pending_minor":"0"}})", false},
        // Unreadable events leave the row out, even with an amount waiting.
        {R"({"financial":{"sale_confirmation_pending_minor":"300"},"events":[)" + malformed + "]}", false},
        {R"({"events":[)" + pendingStatus + "," + malformed + "]}", false},
        {R"({"events":"broken"})", false},
        // The flag is read before the events.
        {R"({"delivery_confirmation_pending":true,"events":"broken"})", true},
    };
    for (const auto& [row, expected] : cases)
        EXPECT_EQ(matchesDeliveryFinancial(json(row), DeliveryFinancialFilter::salePending), expected) << row;
}

// Labels are compared as whole lists in the order of deliveryAssignmentFilters and
// deliveryFinancialFilters, so reordering either list or changing a label fails here. Two
// supervision state labels are pinned as well.
TEST(DeliveryFilterLabels, FrenchLabelsInDisplayOrder) {
    QStringList assignment, money;
    for (const DeliveryAssignmentFilter filter : deliveryAssignmentFilters)
        assignment.append(deliveryAssignmentFilterLabel(filter));
    for (const DeliveryFinancialFilter filter : deliveryFinancialFilters)
        money.append(deliveryFinancialFilterLabel(filter));
    EXPECT_EQ(assignment, (QStringList{u"À prendre"_s, u"Toutes"_s, u"Affectées à moi"_s, u"Affectées"_s,
                                       u"Non affectées"_s}));
    EXPECT_EQ(money, (QStringList{u"Tous les flux"_s, u"Ventes à confirmer"_s, u"Ventes confirmées"_s,
                                  u"Espèces à déposer"_s, u"Dépôts reçus"_s, u"Pas encore vendu"_s,
                                  u"Montants annulés"_s}));
    EXPECT_EQ(deliverySupervisionStateLabel(DeliverySupervisionState::returned), u"Annulé");
    EXPECT_EQ(deliverySupervisionStateLabel(DeliverySupervisionState::failed), u"À récupérer");
}

// With a directory, the options are the all and unassigned entries followed by directory members
// in first-seen order. Labels are trimmed. A repeated id keeps its first place but takes the later
// label. A blank or null label falls back to a generic prefix plus the id. An empty or non-text id
// is skipped. Couriers found only in the rows, such as z9, are not added.
TEST(DeliveryCourierOptions, DirectoryFirstWithFallbackLabels) {
    const Records couriers{
        json(R"({"membership_id":"abcdefghijkl","label":"  "})"),
        json(R"({"membership_id":"abcde","label":null})"),
        json(R"({"membership_id":"m1","label":" Awa "})"),
        json(R"({"membership_id":"","label":"Vide"})"),
        json(R"({"membership_id":7,"label":"Nombre"})"),
        json(R"({"membership_id":"abcdefghijkl","label":"Koffi"})"),
    };
    const Records rows{json(R"({"courier_member_id":"z9","courier_name":"Ignoré"})")};
    const DeliveryCourierOptions options = deliveryCourierOptions(rows, couriers);
    const QList<DeliveryCourierOptions::Entry> expected{
        {u"all"_s, u"Tous les livreurs"_s},
        {u"unassigned"_s, u"Non affectées"_s},
        {u"abcdefghijkl"_s, u"Koffi"_s}, // replaced, first place kept
        {u"abcde"_s, u"Livreur affecté · abcde"_s},
        {u"m1"_s, u"Awa"_s},
    };
    EXPECT_EQ(options.entries(), expected);
    EXPECT_FALSE(options.contains(u"z9"));

    const DeliveryCourierOptions blank =
        deliveryCourierOptions({json(R"({"courier_member_id":"m5"})")}, Records{});
    // A fallback label shows only the first eight characters of a long id: abcdefghijkl becomes
    // abcdefgh.
    EXPECT_EQ(deliveryCourierOptions({}, Records{json(R"({"membership_id":"abcdefghijkl","label":""})")})
                  .label(u"abcdefghijkl"),
              u"Livreur affecté · abcdefgh"_s);
    EXPECT_EQ(blank.size(), 2); // an empty directory adds nothing, not even the rows' couriers
}

// Without a directory, options come from the rows: ids in first-seen order after the two fixed
// entries, with null or absent ids skipped. For a repeated id the later name wins, and an id with
// a null name gets the generic fallback. label gives no value for a key that is not listed.
TEST(DeliveryCourierOptions, RowsWhenNoDirectory) {
    const Records rows{
        json(R"({"courier_member_id":"m2","courier_name":"Binta"})"),
        json(R"({"courier_member_id":null,"courier_name":null})"),
        json(R"({"courier_name":"Sans clé"})"),
        json(R"({"courier_member_id":"m1","courier_name":null})"),
        json(R"({"courier_member_id":"m2","courier_name":"Binta D."})"),
    };
    const DeliveryCourierOptions options = deliveryCourierOptions(rows, std::nullopt);
    EXPECT_EQ(options.keys(), (QStringList{u"all"_s, u"unassigned"_s, u"m2"_s, u"m1"_s}));
    EXPECT_EQ(options.label(u"m2"), u"Binta D."_s);
    EXPECT_EQ(options.label(u"m1"), u"Livreur affecté · m1"_s);
    EXPECT_EQ(options.label(u"absent"), std::nullopt);
}
