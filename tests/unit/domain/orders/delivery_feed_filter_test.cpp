/*
 * Tests the delivery list filters: matchesDeliverySearch for free-text search and
 * filterDeliveryFeed for the full set of criteria. A shared feed of four rows, a to d, differing
 * in invoice, order id type, courier, status and cash due, is checked by comparing the ids of the
 * rows that pass, in feed order.
 */
#include "domain/orders/delivery_feed_filter.h"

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

QStringList ids(const Records& rows) {
    QStringList result;
    for (const Record& row : rows)
        result.append(textOf(row, u"delivery_id"));
    return result;
}

// a is the user's own order in transit with cash to deposit, and b is claimable with a null
// courier. c shares a's invoice, has a numeric order id and has failed. d lacks the invoice and
// courier fields.
const Records feed{
    json(R"({"delivery_id":"a","invoice_number":"FAC-0042","order_id":"CMD-7","courier_member_id":"m1",
             "courier_name":"KOFFI Mensah","status":"in_transit","is_mine":true,
             "financial":{"cash_to_deposit_minor":"1500"}})"),
    json(R"({"delivery_id":"b","invoice_number":"FAC-0043","order_id":"CMD-8","courier_member_id":null,
             "courier_name":null,"status":"planned","can_claim":true})"),
    json(R"({"delivery_id":"c","invoice_number":"FAC-0042","order_id":12,"courier_member_id":"m2",
             "courier_name":"Awa","status":"failed","dispatched_at":"2024-05-15T09:00:00Z"})"),
    json(R"({"delivery_id":"d","order_id":"CMD-9","status":"planned"})"),
};

} // namespace

TEST(MatchesDeliverySearch, CaseInsensitiveOverInvoiceOrderAndCourier) {
    // The search is trimmed and lower-cased, then matched as a substring of the invoice number,
    // order id and courier name joined by single spaces. So a term can span two fields, but a
    // double space matches nothing.
    const std::pair<const char16_t*, QStringList> cases[] = {
        {u"", {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {u"   ", {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {u"  koffi ", {u"a"_s}},
        {u"fac-0042", {u"a"_s, u"c"_s}},
        {u"cmd-", {u"a"_s, u"b"_s, u"d"_s}},
        {u"12", {u"c"_s}},         // a numeric order id is searched as its text
        {u"0042 cmd-7", {u"a"_s}}, // the fields are joined by one space
        {u"0042  cmd-7", {}},
        {u"null", {}}, // a missing courier is empty text, not "null"
    };
    for (const auto& [search, expected] : cases) {
        QStringList matched;
        for (const Record& row : feed) {
            if (matchesDeliverySearch(row, QStringView(search)))
                matched.append(textOf(row, u"delivery_id"));
        }
        EXPECT_EQ(matched, expected) << QString::fromUtf16(search).toStdString();
    }
}

TEST(FilterDeliveryFeed, AppliesEveryTestInTurn) {
    DeliveryFeedCriteria criteria;
    // The default criteria pass every row, and each step below adds one more test to the earlier
    // ones.
    EXPECT_EQ(ids(filterDeliveryFeed(feed, criteria)), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));

    criteria.linkInvoiceNumber = u"FAC-0042"_s;
    EXPECT_EQ(ids(filterDeliveryFeed(feed, criteria)), (QStringList{u"a"_s, u"c"_s}));

    criteria.assignment = DeliveryAssignmentFilter::assigned;
    criteria.search = u"awa"_s;
    EXPECT_EQ(ids(filterDeliveryFeed(feed, criteria)), QStringList{u"c"_s});

    // The courier and state only narrow a supervising user's feed.
    criteria.courier = u"m1"_s;
    // Without supervises, courier m1 is ignored and c still passes. Once supervises is set, m1
    // excludes c.
    EXPECT_EQ(ids(filterDeliveryFeed(feed, criteria)), QStringList{u"c"_s});
    criteria.supervises = true;
    EXPECT_TRUE(filterDeliveryFeed(feed, criteria).isEmpty());

    DeliveryFeedCriteria supervisor;
    supervisor.supervises = true;
    supervisor.state = DeliverySupervisionState::failed;
    EXPECT_EQ(ids(filterDeliveryFeed(feed, supervisor)), QStringList{u"c"_s});
    supervisor.state = DeliverySupervisionState::all;
    supervisor.courier = u"unassigned"_s;
    // The unassigned courier value keeps b, whose courier is null, but not d, whose courier field
    // is missing.
    EXPECT_EQ(ids(filterDeliveryFeed(feed, supervisor)), QStringList{u"b"_s});

    DeliveryFeedCriteria money;
    money.money = DeliveryFinancialFilter::cashDue;
    // cashDue keeps a, the row with cash to deposit, and ready keeps b alone.
    EXPECT_EQ(ids(filterDeliveryFeed(feed, money)), QStringList{u"a"_s});
    money.money = DeliveryFinancialFilter::all;
    money.assignment = DeliveryAssignmentFilter::ready;
    EXPECT_EQ(ids(filterDeliveryFeed(feed, money)), QStringList{u"b"_s});
}
