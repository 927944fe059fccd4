/*
 * Checks DeliveryFinancialSummary::fromJson and its nested blocks. A summary holds header texts, a
 * version, and two row lists, currency_rows and courier_rows. Each row is a
 * DeliveryFinancialAggregate with a period block, holding amounts and order counts, and a current
 * block, holding amounts only. summary() builds a valid document. withValue and withRowValue
 * replace or drop one key, at the top level or in the first row of a list. outcome maps the thrown
 * FormatError or TypeError to text, so tests can compare both the error kind and the message,
 * including which rule fires first.
 */
#include "domain/money/delivery_financial_summary.h"
#include "domain/records/format_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <gtest/gtest.h>

namespace {

QJsonObject period() {
    return QJsonDocument::fromJson(R"({"sold_minor":"125000","deposited_minor":100000,
        "cash_declared_minor":"110000","cancelled_minor":"0","sold_orders":4,"cancelled_orders":0})")
        .object();
}

// Carries current-only keys such as cash_to_deposit_minor. sale_confirmation_pending_minor is
// beyond 64 bits, and cancelled_minor is "-0".
QJsonObject current() {
    return QJsonDocument::fromJson(R"({"sold_minor":"125000","deposited_minor":"100000",
        "cash_declared_minor":"110000","cash_to_deposit_minor":"10000","uncollected_sales_minor":"15000",
        "unsold_minor":"0","cancelled_minor":"-0","sale_confirmation_pending_minor":"99999999999999999999"})")
        .object();
}

// Courier id and label are explicit nulls, which the tests show read as std::nullopt.
QJsonObject row(const char* currency = "XAF") {
    QJsonObject row;
    row.insert(u"currency_code", QString::fromLatin1(currency));
    row.insert(u"courier_member_id", QJsonValue::Null);
    row.insert(u"courier_label", QJsonValue::Null);
    row.insert(u"period", period());
    row.insert(u"current", current());
    return row;
}

// The currency rows use XAF and lower-case eur, and the single courier row uses EUR with a set
// member id and label. current_at carries a +01:00 offset and microseconds, both of which the
// reader is checked against.
QJsonObject summary() {
    QJsonObject courier = row("EUR");
    courier.insert(u"courier_member_id", u"m-1"_qs);
    courier.insert(u"courier_label", u"Awa"_qs);
    QJsonObject document;
    document.insert(u"contract_version", 1);
    document.insert(u"timezone", u"Africa/Douala"_qs);
    document.insert(u"first_day", u"2024-05-01"_qs);
    document.insert(u"last_day", u"2024-05-03"_qs);
    document.insert(u"current_business_day", u"2024-05-03"_qs);
    document.insert(u"current_at", u"2024-05-03T10:15:00.123456+01:00"_qs);
    document.insert(u"basis", u"operational"_qs);
    document.insert(u"currency_rows", QJsonArray{row("XAF"), row("eur")});
    document.insert(u"courier_rows", QJsonArray{courier});
    return document;
}

// Runs the validator and returns "format: <text>", "type: <text>" or "ok".
std::string outcome(const std::function<void()>& validate) {
    try {
        validate();
    } catch (const FormatError& error) {
        return "format: " + error.message().toStdString();
    } catch (const TypeError& error) {
        return "type: " + error.message().toStdString();
    }
    return "ok";
}

std::string summaryOutcome(const QJsonObject& document) {
    // Only the thrown error matters here; the parsed result is discarded.
    return outcome([&] { DeliveryFinancialSummary::fromJson(document); });
}

// The document with one key of one nested object replaced (an undefined value removes the key).
QJsonObject withRowValue(const char* rows, const char* block, const char* key, const QJsonValue& value) {
    // QJsonObject and QJsonArray hand out values, not references. Each level is edited on its own
    // copy and written back, first the block into the row, then the row into the array, then the
    // array into the document. A null block edits the row's own keys.
    QJsonObject document = summary();
    QJsonArray array = document.value(QLatin1String(rows)).toArray();
    QJsonObject first = array.first().toObject();
    QJsonObject target = block ? first.value(QLatin1String(block)).toObject() : first;
    if (value.isUndefined())
        target.remove(QLatin1String(key));
    else
        target.insert(QLatin1String(key), value);
    if (block)
        first.insert(QLatin1String(block), target);
    else
        first = target;
    array.replace(0, first);
    document.insert(QLatin1String(rows), array);
    return document;
}

QJsonObject withValue(const char* key, const QJsonValue& value) {
    QJsonObject document = summary();
    if (value.isUndefined())
        document.remove(QLatin1String(key));
    else
        document.insert(QLatin1String(key), value);
    return document;
}

const std::string invalidAmount = "format: Montant financier entier invalide";
const std::string invalidContract = "format: Contrat financier invalide";
const std::string invalidRows = "format: Lignes du bilan invalides";
const std::string unknownVersion = "format: Version du bilan financier inconnue";

} // namespace

TEST(DeliveryFinancialSummary, ValidDocumentIsReadCompletely) {
    const DeliveryFinancialSummary read = DeliveryFinancialSummary::fromJson(summary());
    EXPECT_EQ(read.contractVersion, 1);
    EXPECT_EQ(read.timezone, u"Africa/Douala");
    EXPECT_EQ(read.firstDay, u"2024-05-01");
    EXPECT_EQ(read.lastDay, u"2024-05-03");
    EXPECT_EQ(read.currentBusinessDay, u"2024-05-03");
    // The +01:00 offset is subtracted, giving 09:15 UTC. The fraction .123456 keeps only its first
    // three digits as 123 milliseconds.
    EXPECT_EQ(read.currentAt, QDateTime(QDate(2024, 5, 3), QTime(9, 15, 0, 123), Qt::UTC));
    EXPECT_EQ(read.basis, u"operational");
    ASSERT_EQ(read.currencyRows.size(), 2);
    ASSERT_EQ(read.courierRows.size(), 1);
    EXPECT_EQ(read.currencyRows[1].currencyCode, u"eur");
    EXPECT_EQ(read.currencyRows[0].courierMemberId, std::nullopt);
    EXPECT_EQ(read.courierRows[0].courierMemberId, u"m-1"_qs);
    EXPECT_EQ(read.courierRows[0].courierLabel, u"Awa"_qs);
    const DeliveryFinancialAggregate& first = read.currencyRows[0];
    EXPECT_EQ(first.period.soldMinor, 125000);
    EXPECT_EQ(first.period.depositedMinor, 100000);
    EXPECT_EQ(first.period.soldOrders, 4);
    EXPECT_EQ(first.current.cancelledMinor, 0);
    // A value beyond 64 bits is held exactly as a MinorAmount.
    EXPECT_EQ(first.current.saleConfirmationPendingMinor, MinorAmount("99999999999999999999"));
}

// Empty row lists are valid. A courier id or label key may be left out altogether, as well as set
// to null.
TEST(DeliveryFinancialSummary, EmptyRowListsAndAbsentCourierKeysAreValid) {
    QJsonObject document = summary();
    document.insert(u"currency_rows", QJsonArray());
    document.insert(u"courier_rows", QJsonArray());
    EXPECT_EQ(summaryOutcome(document), "ok");
    EXPECT_EQ(
        summaryOutcome(withRowValue("currency_rows", nullptr, "courier_member_id", QJsonValue::Undefined)),
        "ok");
    EXPECT_EQ(summaryOutcome(withRowValue("currency_rows", nullptr, "courier_label", QJsonValue::Undefined)),
              "ok");
}

TEST(DeliveryFinancialSummary, EachRuleFailsWithItsText) {
    struct Case {
        const char* name;
        QJsonObject document;
        std::string expected;
    };
    // Version errors cover any value other than the integer 1, including the text "1" and 1.5. Row
    // lists that are not arrays fail as invalid rows. Non-object rows or blocks, and a bad
    // current_at, fail as invalid contract. Bad amounts fail with the amount message.
    const Case cases[] = {
        {"version 2", withValue("contract_version", 2), unknownVersion},
        {"version as text", withValue("contract_version", u"1"_qs), unknownVersion},
        {"version missing", withValue("contract_version", QJsonValue::Undefined), unknownVersion},
        {"version null", withValue("contract_version", QJsonValue::Null), unknownVersion},
        {"version 1.5", withValue("contract_version", 1.5), unknownVersion},
        {"currency rows not a list", withValue("currency_rows", QJsonObject()), invalidRows},
        {"currency rows missing", withValue("currency_rows", QJsonValue::Undefined), invalidRows},
        {"courier rows null", withValue("courier_rows", QJsonValue::Null), invalidRows},
        {"courier rows text", withValue("courier_rows", u"[]"_qs), invalidRows},
        {"row not an object", withValue("currency_rows", QJsonArray{1}), invalidContract},
        {"row null", withValue("courier_rows", QJsonArray{QJsonValue::Null}), invalidContract},
        {"period not an object", withRowValue("currency_rows", nullptr, "period", QJsonArray()),
         invalidContract},
        {"current missing", withRowValue("courier_rows", nullptr, "current", QJsonValue::Undefined),
         invalidContract},
        {"current_at not a date-time", withValue("current_at", u"hier"_qs), invalidContract},
        {"current_at bad month", withValue("current_at", u"2024-13-01T00:00:00Z"_qs), invalidContract},
        {"amount with a point", withRowValue("currency_rows", "period", "sold_minor", u"12.5"_qs),
         invalidAmount},
        {"amount missing", withRowValue("currency_rows", "current", "unsold_minor", QJsonValue::Undefined),
         invalidAmount},
        {"amount 2^53 as number", withRowValue("courier_rows", "current", "sold_minor", 9007199254740992.0),
         invalidAmount},
        {"amount null", withRowValue("courier_rows", "period", "cancelled_minor", QJsonValue::Null),
         invalidAmount},
        {"amount boolean", withRowValue("courier_rows", "current", "sale_confirmation_pending_minor", true),
         invalidAmount},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summaryOutcome(c.document), c.expected) << c.name;
}

TEST(DeliveryFinancialSummary, MistypedTextsAndCountsAreTypeErrors) {
    // Each header text must be present and a JSON string; a number in its place is a TypeError
    // naming the key.
    for (const char* key :
         {"timezone", "first_day", "last_day", "current_business_day", "current_at", "basis"}) {
        EXPECT_EQ(summaryOutcome(withValue(key, QJsonValue::Undefined)),
                  std::string("type: Champ du bilan invalide : ") + key)
            << key;
        EXPECT_EQ(summaryOutcome(withValue(key, 20240501)),
                  std::string("type: Champ du bilan invalide : ") + key)
            << key;
    }
    // A null currency_code is a TypeError, unlike null courier fields. Those may be null but must
    // otherwise be strings.
    EXPECT_EQ(summaryOutcome(withRowValue("currency_rows", nullptr, "currency_code", QJsonValue::Null)),
              "type: Champ du bilan invalide : currency_code");
    EXPECT_EQ(summaryOutcome(withRowValue("currency_rows", nullptr, "courier_label", 7)),
              "type: Champ du bilan invalide : courier_label");
    EXPECT_EQ(summaryOutcome(withRowValue("courier_rows", nullptr, "courier_member_id", QJsonObject())),
              "type: Champ du bilan invalide : courier_member_id");
    // Order counts must be integral JSON numbers within range. Fractional values, numeric text,
    // absent values and 1e30 all fail.
    EXPECT_EQ(summaryOutcome(withRowValue("currency_rows", "period", "sold_orders", 2.5)),
              "type: Champ du bilan invalide : sold_orders");
    EXPECT_EQ(summaryOutcome(withRowValue("currency_rows", "period", "sold_orders", u"4"_qs)),
              "type: Champ du bilan invalide : sold_orders");
    EXPECT_EQ(
        summaryOutcome(withRowValue("courier_rows", "period", "cancelled_orders", QJsonValue::Undefined)),
        "type: Champ du bilan invalide : cancelled_orders");
    EXPECT_EQ(summaryOutcome(withRowValue("courier_rows", "period", "cancelled_orders", 1e30)),
              "type: Champ du bilan invalide : cancelled_orders");
}

TEST(DeliveryFinancialSummary, FirstFailingRuleWins) {
    // Texts come before rows, rows before the version: a document wrong everywhere fails on timezone.
    QJsonObject document = withValue("contract_version", 9);
    document.insert(u"currency_rows", 5);
    document.remove(u"timezone");
    EXPECT_EQ(summaryOutcome(document), "type: Champ du bilan invalide : timezone");
    // With the timezone restored, the next rule checked is the row lists, so the non-array
    // currency_rows fails before the bad version.
    document.insert(u"timezone", u"UTC"_qs);
    EXPECT_EQ(summaryOutcome(document), invalidRows);
    document.insert(u"currency_rows", QJsonArray());
    EXPECT_EQ(summaryOutcome(document), unknownVersion);
    // currency_rows are validated before courier_rows.
    QJsonObject both = withRowValue("courier_rows", "period", "sold_minor", u"x"_qs);
    both.insert(u"currency_rows", QJsonArray{u"not an object"_qs});
    // The non-object currency row fails first, so the bad courier amount is never reached.
    EXPECT_EQ(summaryOutcome(both), invalidContract);
}

TEST(DeliveryFinancialSummary, CurrentAtForms) {
    // Accepted forms include a space instead of T, no offset, a date alone, the compact basic
    // form, and a +0530 offset without a colon or seconds.
    for (const char16_t* text :
         {u"2024-05-03T10:15:00Z", u"2024-05-03 10:15:00+00:00", u"2024-05-03T10:15:00.5", u"2024-05-03",
          u"20240503T101500Z", u"2024-05-03T10:15+0530"})
        EXPECT_EQ(summaryOutcome(withValue("current_at", QString::fromUtf16(text))), "ok")
            << QString::fromUtf16(text).toStdString();
    // Rejected forms include empty text, an incomplete time, hour 25, a day the month lacks, slash
    // dates, any leading or trailing space, and a +24:00 offset.
    for (const char16_t* text : {u"", u"2024-05-03T", u"2024-05-03T25:00:00Z", u"2024-02-30", u"03/05/2024",
                                 u"2024-05-03T10:15:00Z ", u" 2024-05-03", u"2024-05-03T10:15:00+24:00"})
        EXPECT_EQ(summaryOutcome(withValue("current_at", QString::fromUtf16(text))), invalidContract)
            << QString::fromUtf16(text).toStdString();
}

TEST(DeliveryFinancialBlocks, ValidateOnTheirOwn) {
    EXPECT_EQ(outcome([] { DeliveryFinancialPeriod::fromJson(period()); }), "ok");
    EXPECT_EQ(outcome([] { DeliveryFinancialCurrent::fromJson(current()); }), "ok");
    EXPECT_EQ(outcome([] { DeliveryFinancialAggregate::fromJson(row()); }), "ok");
    EXPECT_EQ(outcome([] { DeliveryFinancialPeriod::fromJson(QJsonObject()); }), invalidAmount);
    // A period block lacks current-only amounts such as cash_to_deposit_minor, so reading it as a
    // current block fails on amounts.
    EXPECT_EQ(outcome([] { DeliveryFinancialCurrent::fromJson(period()); }), invalidAmount);
    // An empty aggregate reports its currency_code first, before its blocks are looked at.
    EXPECT_EQ(outcome([] { DeliveryFinancialAggregate::fromJson(QJsonObject()); }),
              "type: Champ du bilan invalide : currency_code");
    // Counts may be any integral JSON number; Qt reads 4.0 as the integer 4.
    QJsonObject counts = period();
    counts.insert(u"sold_orders", 4.0);
    EXPECT_EQ(DeliveryFinancialPeriod::fromJson(counts).soldOrders, 4);
}
