/*
 * Tests two delivery card captions: deliveryPickupCaption, which says who holds or has reserved an
 * order, and deliveryWaitingLabel, which gives an optional label for an order on hold or one left
 * unchanged for an hour or more. row() parses JSON text and fails the test on a parse error. utc()
 * builds instants on one fixed day in UTC. waiting() flattens the optional into text, giving
 * (none) when there is no label, so each check is a single string comparison.
 */
#include "domain/orders/delivery_card_captions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

Record row(const char* json) {
    QJsonParseError error;
    const Record record = QJsonDocument::fromJson(json, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return record;
}

QDateTime utc(int hour, int minute, int second = 0, int ms = 0) {
    return QDateTime(QDate(2024, 5, 3), QTime(hour, minute, second, ms), Qt::UTC);
}

std::string waiting(const Record& record, const QDateTime& now) {
    const std::optional<QString> label = deliveryWaitingLabel(record, now);
    return label ? label->toStdString() : "(none)";
}

} // namespace

// Each case differs from an earlier one in the field that decides the rule. The user's own custody
// comes first, even over a null courier. A null courier differs from a missing one. In-transit and
// partially delivered statuses read as taken, while assigned, planned and delivered read as
// reserved. A name that is empty once trimmed falls back to a generic phrase. is_mine given as the
// string "true" is not the user's own.
TEST(DeliveryPickupCaption, FirstRuleThatApplies) {
    struct Case {
        const char* json;
        const char16_t* expected;
    };
    const Case cases[] = {
        {R"({"is_mine":true,"has_custody":true,"courier_member_id":null})", u"Prise par vous"},
        {R"({"is_mine":true,"has_custody":true})", u"Prise par vous"},
        {R"({"courier_member_id":null,"status":"in_transit","courier_name":"Awa"})",
         u"Aucun livreur affect\u00e9"},
        {R"({"status":"in_transit","courier_name":"Awa"})", u"Affectation \u00e0 v\u00e9rifier"},
        {R"({"courier_member_id":"m1","status":"in_transit","courier_name":"  Awa  "})", u"Prise par Awa"},
        {R"({"courier_member_id":"m1","status":"partially_delivered","courier_name":null})",
         u"Prise en charge par un livreur"},
        {R"({"courier_member_id":"m1","status":"in_transit","courier_name":"   "})",
         u"Prise en charge par un livreur"},
        {R"({"courier_member_id":"m1","status":"in_transit","is_mine":true})",
         u"Prise en charge par un livreur"},
        {R"({"courier_member_id":"m1","status":"assigned","is_mine":true,"courier_name":"Moi"})",
         u"R\u00e9serv\u00e9e \u00e0 vous \u00b7 \u00e0 prendre"},
        {R"({"courier_member_id":"m1","status":"assigned","is_mine":"true","courier_name":"Awa"})",
         u"R\u00e9serv\u00e9e \u00e0 Awa"},
        {R"({"courier_member_id":"m1","status":"planned","courier_name":""})",
         u"R\u00e9serv\u00e9e \u00e0 un livreur"},
        {R"({"courier_member_id":"m1","status":"delivered","has_custody":true,"courier_name":"Awa"})",
         u"R\u00e9serv\u00e9e \u00e0 Awa"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deliveryPickupCaption(row(c.json)), QStringView(c.expected)) << c.json;
}

TEST(DeliveryWaitingLabel, OnHoldWhateverTheStatus) {
    // Only a JSON true counts as on hold: the label shows even with no status and an invalid now,
    // while the number 1 gives no label.
    EXPECT_EQ(waiting(row(R"({"is_on_hold":true,"status":"planned"})"), utc(12, 0)),
              QString::fromUtf16(u"En attente \u00b7 report\u00e9e").toStdString());
    EXPECT_EQ(waiting(row(R"({"is_on_hold":true})"), QDateTime()),
              QString::fromUtf16(u"En attente \u00b7 report\u00e9e").toStdString());
    EXPECT_EQ(waiting(row(R"({"is_on_hold":1,"status":"planned"})"), utc(12, 0)), "(none)");
}

TEST(DeliveryWaitingLabel, OneHourWithoutChange) {
    const std::string prefix = QString::fromUtf16(u"En attente \u00b7 sans changement depuis ").toStdString();
    const Record transit = row(R"({"status":"in_transit","last_activity_at":"2024-05-03T10:00:00Z"})");
    // The threshold is a full hour after activity at 10:00. At 10:59:59.999 there is still no
    // label and at 11:00 it reads 60 min. Minutes are truncated, so 11:00:59.999 reads 60 and
    // 13:25:30 reads 205.
    EXPECT_EQ(waiting(transit, utc(11, 0)), prefix + "60 min");
    EXPECT_EQ(waiting(transit, utc(10, 59, 59)), "(none)");
    EXPECT_EQ(waiting(transit, utc(10, 59, 59, 999)), "(none)");
    EXPECT_EQ(waiting(transit, utc(11, 0, 59, 999)), prefix + "60 min"); // minutes truncated
    EXPECT_EQ(waiting(transit, utc(13, 25, 30)), prefix + "205 min");
    // Now before the last activity: no label.
    EXPECT_EQ(waiting(transit, utc(9, 0)), "(none)");

    // Microseconds count: 10:00:00.000500 is not yet one hour before 11:00:00.000.
    const Record precise =
        row(R"({"status":"partially_delivered","last_activity_at":"2024-05-03T10:00:00.000500+00:00"})");
    // The activity lies half a millisecond past 10:00, so at 11:00:00.000 the hour is 0.5 ms
    // short, and one millisecond later it is reached.
    EXPECT_EQ(waiting(precise, utc(11, 0, 0, 0)), "(none)");
    EXPECT_EQ(waiting(precise, utc(11, 0, 0, 1)), prefix + "60 min");

    // Both instants are compared in UTC, whatever zone the texts and now are written in.
    const Record offset = row(R"({"status":"in_transit","last_activity_at":"2024-05-03T12:00:00+02:00"})");
    // 12:00 at +02:00 is 10:00 UTC. The same instant now, shown at -05:00 or in local time, still
    // gives 60 minutes.
    EXPECT_EQ(waiting(offset, utc(11, 0)), prefix + "60 min");
    EXPECT_EQ(waiting(offset, utc(11, 0).toOffsetFromUtc(-5 * 3600)), prefix + "60 min");
    EXPECT_EQ(waiting(offset, utc(11, 0).toLocalTime()), prefix + "60 min");
}

TEST(DeliveryWaitingLabel, OtherwiseNothing) {
    // No label for assigned or delivered orders even after hours idle, none for a missing, null,
    // unparsable or numeric timestamp, and none for a status written in capitals.
    const QDateTime now = utc(23, 0);
    for (const char* json : {
             R"({"status":"assigned","last_activity_at":"2024-05-03T10:00:00Z"})",
             R"({"status":"delivered","last_activity_at":"2024-05-03T10:00:00Z"})",
             R"({"status":"in_transit"})",
             R"({"status":"in_transit","last_activity_at":null})",
             R"({"status":"in_transit","last_activity_at":"hier"})",
             R"({"status":"in_transit","last_activity_at":1714730400000})",
             R"({"status":"IN_TRANSIT","last_activity_at":"2024-05-03T10:00:00Z"})",
         })
        EXPECT_EQ(waiting(row(json), now), "(none)") << json;
}
