/*
 * Checks the Record helpers. isTrue accepts only JSON true. listOf keeps only the object elements
 * of an array and yields empty for null or an object. jsonText renders scalars as plain text.
 */
#include "domain/records/record.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

TEST(Record, FlagIsTrueOnlyForJsonTrue) {
    const Record row = QJsonDocument::fromJson(R"({"t":true,"f":false,"s":"true","n":1,"z":null})").object();
    EXPECT_TRUE(isTrue(row, u"t"));
    for (const char16_t* key : {u"f", u"s", u"n", u"z", u"missing"})
        EXPECT_FALSE(isTrue(row, key)) << QString::fromUtf16(key).toStdString();
}

TEST(Record, ListOfKeepsOnlyObjects) {
    const Record row =
        QJsonDocument::fromJson(R"({"l":[{"a":1},2,"x",null,{"b":2}],"n":null,"o":{}})").object();
    EXPECT_EQ(listOf(row, u"l").size(), 2);
    EXPECT_TRUE(listOf(row, u"n").isEmpty());
    EXPECT_TRUE(listOf(row, u"o").isEmpty());
}

// Whole doubles print without a fraction, so -12.0 gives -12, fractions keep their digits, and a
// null value gives an empty string.
TEST(Record, JsonTextOfScalars) {
    EXPECT_EQ(jsonText(QJsonValue(5000)), u"5000");
    EXPECT_EQ(jsonText(QJsonValue(-12.0)), u"-12");
    EXPECT_EQ(jsonText(QJsonValue(655.957)), u"655.957");
    EXPECT_EQ(jsonText(QJsonValue(u"abc"_qs)), u"abc");
    EXPECT_EQ(jsonText(QJsonValue(true)), u"true");
    EXPECT_EQ(jsonText(QJsonValue()), u"");
}
