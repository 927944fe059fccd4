/*
 * Tests pendingDeliveryDeclarations, which reads a row's events and returns the declarations not
 * yet met by their confirmations, as whole records in event order. Helpers build event JSON by
 * concatenation: declared makes a status declaration with lines, confirmed makes a delivery
 * confirmation naming a declaration, and received makes a cash or return reception with one amount
 * under a given key. The tests cover the status, cash, return and deferral rules, and which
 * wrongly typed values throw TypeError.
 */
#include "domain/orders/delivery_declarations.h"
#include "domain/records/format_error.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

Record json(const std::string& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

// The events text goes between the brackets as it is, so callers join several events with commas
// themselves.
Record rowWithEvents(const std::string& events) {
    return json(R"({"delivery_id":"d1","events":[)" + events + "]}");
}

// Collects the id of each pending event, read as text through jsonText.
QStringList pendingIds(const Record& row) {
    QStringList ids;
    for (const Record& event : pendingDeliveryDeclarations(row))
        ids.append(jsonText(event.value(u"id")));
    return ids;
}

// lines is raw JSON for the inner array, so it may hold several line objects or none.
std::string declared(const char* id, const char* status, const char* lines) {
    return std::string(R"({"id":")") + id + R"(","kind":"status","payload":{"status":")" + status +
           R"(","lines":[)" + lines + "]}}";
}

std::string confirmed(const char* id, const char* declaration, const char* lines) {
    return std::string(R"({"id":")") + id + R"(","kind":"delivery_confirmed","payload":{"declaration_id":")" +
           declaration + R"(","lines":[)" + lines + "]}}";
}

// amount is written as a JSON number, so the receptions from this helper are well typed. The
// malformed ones below are written by hand.
std::string received(const char* id, const char* kind, const char* declaration, const char* key, int amount) {
    return std::string(R"({"id":")") + id + R"(","kind":")" + kind + R"(","payload":{"declaration_id":")" +
           declaration + R"(",")" + key + R"(":)" + std::to_string(amount) + "}}";
}

} // namespace

TEST(PendingDeliveryDeclarations, StatusUsesTheLargestConfirmationPerLine) {
    // s1 declares 3000 for l1 and 2000 for l2. c1 confirms 1000 for l2 and c2 restates 1000, so
    // the largest is still 1000 and s1 stays pending. c3 confirms 2000 under another declaration
    // id, which lifts l2 to 2000 and clears s1.
    const std::string declaration = declared(
        "s1", "delivered",
        R"({"order_line_id":"l1","quantity_milliunits":3000},{"order_line_id":"l2","quantity_milliunits":2000})");
    const std::string first = confirmed(
        "c1", "s1",
        R"({"order_line_id":"l1","quantity_milliunits":3000},{"order_line_id":"l2","quantity_milliunits":1000})");
    // Two partial confirmations of 1000 do not add up: each restates the line's total.
    const std::string again = confirmed("c2", "s1", R"({"order_line_id":"l2","quantity_milliunits":1000})");
    const std::string rest = confirmed("c3", "other", R"({"order_line_id":"l2","quantity_milliunits":2000})");

    EXPECT_EQ(pendingIds(rowWithEvents(declaration)), QStringList{u"s1"_s});
    EXPECT_EQ(pendingIds(rowWithEvents(declaration + "," + first)), QStringList{u"s1"_s});
    EXPECT_EQ(pendingIds(rowWithEvents(declaration + "," + first + "," + again)), QStringList{u"s1"_s});
    // Confirmations count whatever declaration they name.
    EXPECT_TRUE(pendingIds(rowWithEvents(declaration + "," + first + "," + rest)).isEmpty());
}

TEST(PendingDeliveryDeclarations, StatusOnlyForDeliveriesWithSomethingDeclared) {
    const char* line = R"({"order_line_id":"l1","quantity_milliunits":1000})";
    // Failed and cancelled declarations are not pending. Nor is a delivered one whose line
    // declares zero or null, whose lines are null or whose payload is null.
    EXPECT_EQ(pendingIds(rowWithEvents(declared("s1", "partially_delivered", line))), QStringList{u"s1"_s});
    EXPECT_TRUE(pendingIds(rowWithEvents(declared("s1", "failed", line))).isEmpty());
    EXPECT_TRUE(pendingIds(rowWithEvents(declared("s1", "cancelled", line))).isEmpty());
    EXPECT_TRUE(pendingIds(rowWithEvents(declared("s1", "delivered",
                                                  R"({"order_line_id":"l1","quantity_milliunits":0})")))
                    .isEmpty());
    EXPECT_TRUE(pendingIds(rowWithEvents(declared("s1", "delivered",
                                                  R"({"order_line_id":"l1","quantity_milliunits":null})")))
                    .isEmpty());
    EXPECT_TRUE(
        pendingIds(
            rowWithEvents(R"({"id":"s1","kind":"status","payload":{"status":"delivered","lines":null}})"))
            .isEmpty());
    EXPECT_TRUE(pendingIds(rowWithEvents(R"({"id":"s1","kind":"status","payload":null})")).isEmpty());
}

TEST(PendingDeliveryDeclarations, CashIsPendingUntilTheReceptionsNamingItReachItsAmount) {
    // Receptions naming k1 add up, 2000 then 3000, to reach its 5000, while the 3000 naming k9
    // does not count toward it. A declaration of 0 is met already.
    const std::string cash = R"({"id":"k1","kind":"cash_declared","payload":{"amount_minor":5000}})";
    const std::string part = received("r1", "cash_received", "k1", "amount_minor", 2000);
    const std::string elsewhere = received("r2", "cash_received", "k9", "amount_minor", 3000);
    const std::string rest = received("r3", "cash_received", "k1", "amount_minor", 3000);

    EXPECT_EQ(pendingIds(rowWithEvents(cash + "," + part)), QStringList{u"k1"_s});
    EXPECT_EQ(pendingIds(rowWithEvents(cash + "," + part + "," + elsewhere)), QStringList{u"k1"_s});
    EXPECT_TRUE(pendingIds(rowWithEvents(cash + "," + part + "," + elsewhere + "," + rest)).isEmpty());
    EXPECT_TRUE(
        pendingIds(rowWithEvents(R"({"id":"k1","kind":"cash_declared","payload":{"amount_minor":0}})"))
            .isEmpty());
}

TEST(PendingDeliveryDeclarations, ReturnsAndDeferralsWaitForTheirOwnConfirmation) {
    // A return stays pending until the quantity received reaches the declared 2000. A deferral
    // clears only through a defer_confirmed whose declaration_id names it.
    const std::string back = R"({"id":"b1","kind":"return_declared","payload":{"quantity_milliunits":2000}})";
    EXPECT_EQ(pendingIds(rowWithEvents(back + "," +
                                       received("x", "return_received", "b1", "quantity_milliunits", 1000))),
              QStringList{u"b1"_s});
    EXPECT_TRUE(pendingIds(rowWithEvents(back + "," +
                                         received("x", "return_received", "b1", "quantity_milliunits", 2000)))
                    .isEmpty());

    const std::string defer = R"({"id":"h1","kind":"defer","payload":{}})";
    EXPECT_EQ(pendingIds(rowWithEvents(
                  defer + R"(,{"id":"h2","kind":"defer_confirmed","payload":{"declaration_id":"zz"}})")),
              QStringList{u"h1"_s});
    EXPECT_TRUE(
        pendingIds(rowWithEvents(
                       defer + R"(,{"id":"h2","kind":"defer_confirmed","payload":{"declaration_id":"h1"}})"))
            .isEmpty());
}

TEST(PendingDeliveryDeclarations, KeepsEventOrderAndWholeRecords) {
    // The claim event is never a declaration and is skipped. Pending events come back as full
    // records, with extra fields such as reason and occurred_local intact.
    const Record row = rowWithEvents(
        R"({"id":"h1","kind":"defer","payload":{},"reason":"fermé"},)"
        R"({"id":"c0","kind":"claim","payload":{}},)"
        R"({"id":"k1","kind":"cash_declared","payload":{"amount_minor":10},"occurred_local":"15/05/2024 10:05"})");
    const Records pending = pendingDeliveryDeclarations(row);
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(textOf(pending[0], u"reason"), u"fermé");
    EXPECT_EQ(textOf(pending[1], u"occurred_local"), u"15/05/2024 10:05");
    // Null or missing events give an empty list rather than a throw.
    EXPECT_TRUE(pendingDeliveryDeclarations(json(R"({"events":null})")).isEmpty());
    EXPECT_TRUE(pendingDeliveryDeclarations(json(R"({})")).isEmpty());
}

TEST(PendingDeliveryDeclarations, MalformedValuesThatTheRuleReadsThrow) {
    // Each row has a wrong type where a rule must read: events that are not an array, an event
    // that is not an object, an amount as text or a fraction, an array payload, lines as an
    // object, a quantity as text or a boolean, or a received amount as text.
    const char* malformed[] = {
        R"({"events":"oops"})",
        R"({"events":[42]})",
        R"({"events":[{"id":"k1","kind":"cash_declared","payload":{"amount_minor":"5000"}}]})",
        R"({"events":[{"id":"k1","kind":"cash_declared","payload":{"amount_minor":12.5}}]})",
        R"({"events":[{"id":"k1","kind":"cash_declared","payload":[]}]})",
        R"({"events":[{"id":"s1","kind":"status","payload":{"status":"delivered","lines":{}}}]})",
        R"({"events":[{"id":"s1","kind":"status","payload":{"status":"delivered","lines":[{"order_line_id":"l1","quantity_milliunits":"1000"}]}}]})",
        R"({"events":[{"id":"s1","kind":"status","payload":{"status":"delivered","lines":[{"order_line_id":"l1","quantity_milliunits":1000}]}},)"
        R"({"id":"c1","kind":"delivery_confirmed","payload":{"lines":[{"order_line_id":"l1","quantity_milliunits":true}]}}]})",
        R"({"events":[{"id":"k1","kind":"cash_declared","payload":{"amount_minor":10}},)"
        R"({"id":"r1","kind":"cash_received","payload":{"declaration_id":"k1","amount_minor":"10"}}]})",
    };
    for (const char* row : malformed)
        EXPECT_THROW(pendingDeliveryDeclarations(json(row)), TypeError) << row;

    // Values no rule reads do not matter: a claim's odd payload, a confirmation of another line.
    const Record tolerated = json(
        R"({"events":[{"id":"c0","kind":"claim","payload":"odd"},)"
        R"({"id":"s1","kind":"status","payload":{"status":"delivered","lines":[{"order_line_id":"l1","quantity_milliunits":1000}]}},)"
        R"({"id":"c1","kind":"delivery_confirmed","payload":{"lines":[{"order_line_id":"l2","quantity_milliunits":"x"}]}}]})");
    // s1 stays pending because the confirmation covers only l2, so its text quantity is never
    // read.
    EXPECT_EQ(pendingIds(tolerated), QStringList{u"s1"_s});
}
