/*
 * Checks the delivery money helpers from outside. deliveryMinorAmount turns a JSON value or a text
 * into a MinorAmount, and deliveryCurrencyExponent gives a code's decimal places.
 * formatDeliveryMoney and deliveryMoneyText write an amount in French style, and
 * deliveryMinorAmountText writes it back as plain decimal. JSON numbers go through Qt's own parser
 * via a small helper. The rejection helpers require both that a FormatError is thrown and that it
 * carries the one expected message. Expected texts are built from the two constants below so the
 * narrow no-break space and the true minus sign stay visible in the source.
 */
#include "domain/money/delivery_money.h"
#include "domain/records/format_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Gaps inside numbers are U+202F, the minus is U+2212.
const QString nnbsp = QStringLiteral("\u202f");
const QString minus = QStringLiteral("\u2212");

// The value of key "v" in a JSON document, so that numbers go through Qt's real parser.
QJsonValue json(const char* literal) {
    // The literal is spliced in unquoted, so callers pass JSON text: a bare number stays a number,
    // and a quoted one such as R"("9007199254740992")" becomes a string value.
    const QByteArray text = QByteArray(R"({"v":)") + literal + "}";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // A failed parse is reported against the literal, but the function still returns, giving the
    // undefined value of a missing key, so the test also fails on its own expectation.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << literal;
    return document.object().value(u"v");
}

// Builds the expected MinorAmount from decimal text, which lets cases name values beyond 64 bits,
// such as 2^64 or a 30-digit figure.
MinorAmount big(const char* decimal) {
    return MinorAmount(decimal);
}

// True only when a FormatError is thrown. A normal return gives false, so the caller's EXPECT_TRUE
// fails, and any other exception type passes through to the test framework. The message check
// makes every rejection path share one text.
bool rejects(const QJsonValue& value) {
    try {
        deliveryMinorAmount(value);
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), u"Montant financier entier invalide");
        return true;
    }
    return false;
}

// Same as rejects, but through the text overload, so both entry points are held to the same rule
// and message.
bool rejectsText(QStringView text) {
    try {
        deliveryMinorAmount(text);
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), u"Montant financier entier invalide");
        return true;
    }
    return false;
}

} // namespace

TEST(DeliveryMinorAmount, AcceptsJsonIntegersUpToTwoPowerFiftyThreeMinusOne) {
    struct Case {
        const char* json;
        const char* expected;
    };
    // Each pair is the JSON literal and the expected decimal. "-0" must come back as plain 0, and
    // the largest magnitude is 2^53 − 1, the biggest integer a double holds with no gaps.
    const Case cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"5000", "5000"},
        {"-250000", "-250000"},
        {"9007199254740991", "9007199254740991"},
        {"-9007199254740991", "-9007199254740991"},
        {"5000.0", "5000"}, // an integral value, whatever its spelling
    };
    for (const Case& c : cases)
        EXPECT_EQ(deliveryMinorAmount(json(c.json)), big(c.expected)) << c.json;
}

TEST(DeliveryMinorAmount, RejectsJsonNumbersOutsideTheExactRange) {
    // Integral numbers of magnitude 2^53 or more are refused as JSON numbers, including exponent
    // spellings and 2^64. Any fraction is refused too, even one as close to an integer as
    // 1.0000001.
    for (const char* literal : {"9007199254740992", "-9007199254740992", "9007199254740993", "1e16",
                                "18446744073709551616", "1e300", "0.5", "-12.25", "1.0000001"})
        EXPECT_TRUE(rejects(json(literal))) << literal;
}

TEST(DeliveryMinorAmount, TheSameBigValueAsTextIsAccepted) {
    // The quoted literal makes a JSON string, and strings take the text path, which has no 2^53
    // ceiling: the value refused as a number above is accepted here.
    EXPECT_EQ(deliveryMinorAmount(json(R"("9007199254740992")")), big("9007199254740992"));
    EXPECT_EQ(deliveryMinorAmount(u"9007199254740992"), big("9007199254740992"));
    EXPECT_EQ(deliveryMinorAmount(u"-123456789012345678901234567890"),
              big("-123456789012345678901234567890"));
    // Exactly 18 and 19 digits and 36/37 digits: the chunked reader's boundaries.
    EXPECT_EQ(deliveryMinorAmount(u"999999999999999999"), big("999999999999999999"));
    // 9223372036854775808 is 2^63, one more than the largest qint64, and must come back exactly.
    EXPECT_EQ(deliveryMinorAmount(u"9223372036854775808"), big("9223372036854775808"));
    EXPECT_EQ(deliveryMinorAmount(u"123456789012345678123456789012345678"),
              big("123456789012345678123456789012345678"));
    EXPECT_EQ(deliveryMinorAmount(u"1234567890123456781234567890123456789"),
              big("1234567890123456781234567890123456789"));
}

// "-0" gives 0, and any run of leading zeros is dropped before the value is read: "-007" gives −7.
TEST(DeliveryMinorAmount, TextForms) {
    EXPECT_EQ(deliveryMinorAmount(u"-0"), MinorAmount(0));
    EXPECT_EQ(deliveryMinorAmount(u"0000"), MinorAmount(0));
    // Leading zeros are decimal, never octal.
    EXPECT_EQ(deliveryMinorAmount(u"0012"), MinorAmount(12));
    EXPECT_EQ(deliveryMinorAmount(u"-007"), MinorAmount(-7));
    EXPECT_EQ(deliveryMinorAmount(u"000000000000000000000000000042"), MinorAmount(42));
}

TEST(DeliveryMinorAmount, RejectsTextsThatAreNotPlainIntegers) {
    const char16_t* texts[] = {u"",
                               u"-",
                               u"+5",
                               u"1.5",
                               u"1,5",
                               u" 1",
                               u"1 ",
                               u"1\n",
                               u"\n1",
                               u"1 000",
                               u"--1",
                               u"-+1",
                               u"1e3",
                               u"0x10",
                               u"abc",
                               u"12a",
                               u"\u2212"
                               u"5",
                               u"\u0661\u0662",
                               u"\uff11",
                               u"1\u202f000"};
    // Every text is tried through the text overload and again wrapped as a JSON string value, so
    // both paths must refuse the same set.
    for (const char16_t* text : texts)
        EXPECT_TRUE(rejectsText(text)) << QString::fromUtf16(text).toStdString();
    for (const char16_t* text : texts)
        EXPECT_TRUE(rejects(QJsonValue(QString::fromUtf16(text)))) << QString::fromUtf16(text).toStdString();
}

// Null, undefined, booleans, arrays, objects, NaN and infinity must all be refused with the same
// FormatError.
TEST(DeliveryMinorAmount, RejectsOtherJsonTypes) {
    EXPECT_TRUE(rejects(QJsonValue()));
    EXPECT_TRUE(rejects(QJsonValue(QJsonValue::Undefined)));
    EXPECT_TRUE(rejects(QJsonValue(true)));
    EXPECT_TRUE(rejects(QJsonValue(false)));
    EXPECT_TRUE(rejects(QJsonArray{1}));
    EXPECT_TRUE(rejects(QJsonObject{{u"v"_qs, 1}}));
    EXPECT_TRUE(rejects(QJsonValue(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(rejects(QJsonValue(std::numeric_limits<double>::infinity())));
}

// Exponent 0 for codes without minor units, 3 for BHD, JOD, KWD, OMR and TND, and 2 for the rest.
// The lower-case spelling of each code must give the same exponent.
TEST(DeliveryCurrencyExponent, TableOfThirtyFourCodes) {
    const std::pair<const char16_t*, int> table[] = {
        {u"XAF", 0}, {u"XOF", 0}, {u"JPY", 0}, {u"KRW", 0}, {u"GNF", 0}, {u"RWF", 0}, {u"BHD", 3},
        {u"JOD", 3}, {u"KWD", 3}, {u"OMR", 3}, {u"TND", 3}, {u"EUR", 2}, {u"USD", 2}, {u"GBP", 2},
        {u"CAD", 2}, {u"AUD", 2}, {u"CHF", 2}, {u"AED", 2}, {u"MAD", 2}, {u"DZD", 2}, {u"NGN", 2},
        {u"GHS", 2}, {u"KES", 2}, {u"ZAR", 2}, {u"CNY", 2}, {u"INR", 2}, {u"BRL", 2}, {u"MXN", 2},
        {u"SAR", 2}, {u"QAR", 2}, {u"EGP", 2}, {u"CDF", 2}, {u"RUB", 2}, {u"MGA", 2},
    };
    // Guards the count, so an entry dropped from the table is noticed.
    EXPECT_EQ(std::size(table), 34u);
    for (const auto& [code, exponent] : table) {
        EXPECT_EQ(deliveryCurrencyExponent(code), exponent) << QString::fromUtf16(code).toStdString();
        const QString lower = QString::fromUtf16(code).toLower();
        EXPECT_EQ(deliveryCurrencyExponent(lower), exponent) << lower.toStdString();
    }
}

TEST(DeliveryCurrencyExponent, OtherCodesHaveNone) {
    // Wrong lengths, unknown codes, surrounding blanks, punctuation, the euro sign and a
    // look-alike Cyrillic letter all give no exponent.
    for (const char16_t* code : {u"", u"XA", u"XAFF", u"ABC", u"SEK", u"MRU", u" EUR", u"EUR ", u"E-R", u"€",
                                 u"\u0415UR" /* Cyrillic E */})
        EXPECT_EQ(deliveryCurrencyExponent(code), std::nullopt) << QString::fromUtf16(code).toStdString();
    // The explicit length 4 keeps the trailing NUL in the view, so a code that only starts with
    // EUR is not matched.
    EXPECT_EQ(deliveryCurrencyExponent(QStringView(u"EUR\0", 4)), std::nullopt);
    // Mixed case is upper-cased first.
    EXPECT_EQ(deliveryCurrencyExponent(u"eUr"), 2);
}

TEST(FormatDeliveryMoney, SpecExamples) {
    // 1234567 at exponent 2 splits into 12345 and 67. The whole part is grouped by threes from the
    // right with U+202F, a comma comes before the minor part, and the code is upper-cased.
    EXPECT_EQ(formatDeliveryMoney(1234567, u"eur"), u"12" + nnbsp + u"345,67 EUR");
    EXPECT_EQ(formatDeliveryMoney(5, u"EUR"), u"0,05 EUR");
    // Exponent 0 prints no decimal part, and a negative amount takes U+2212 in front of the
    // digits.
    EXPECT_EQ(formatDeliveryMoney(-250000, u"XAF"), minus + u"250" + nnbsp + u"000 XAF");
    EXPECT_EQ(formatDeliveryMoney(1234, u"KWD"), u"1,234 KWD");
    EXPECT_EQ(formatDeliveryMoney(0, u"USD"), u"0,00 USD");
    // A code outside the table prints the raw minor units, then the code and a French note that
    // the figure is in minor units.
    EXPECT_EQ(formatDeliveryMoney(123, u"ABC"), u"123 ABC (unit\u00e9s mineures)");
}

TEST(FormatDeliveryMoney, Table) {
    struct Case {
        const char* amount;
        const char16_t* code;
        QString expected;
    };
    const Case cases[] = {
        {"-7", u"EUR", minus + u"0,07 EUR"},
        {"-99", u"EUR", minus + u"0,99 EUR"},
        {"99", u"eur", u"0,99 EUR"_qs},
        {"100", u"EUR", u"1,00 EUR"_qs},
        {"-100", u"EUR", minus + u"1,00 EUR"_qs},
        {"1", u"KWD", u"0,001 KWD"_qs},
        {"-1", u"tnd", minus + u"0,001 TND"_qs},
        {"0", u"XAF", u"0 XAF"_qs},
        {"999", u"XAF", u"999 XAF"_qs},
        {"1000", u"XAF", u"1" + nnbsp + u"000 XAF"_qs},
        {"100000", u"XOF", u"100" + nnbsp + u"000 XOF"_qs},
        {"1000000", u"JPY", u"1" + nnbsp + u"000" + nnbsp + u"000 JPY"_qs},
        {"99999", u"EUR", u"999,99 EUR"_qs},
        {"100000", u"EUR", u"1" + nnbsp + u"000,00 EUR"_qs},
        {"9007199254740991", u"XAF",
         u"9" + nnbsp + u"007" + nnbsp + u"199" + nnbsp + u"254" + nnbsp + u"740" + nnbsp + u"991 XAF"},
        {"9223372036854775807", u"EUR",
         u"92" + nnbsp + u"233" + nnbsp + u"720" + nnbsp + u"368" + nnbsp + u"547" + nnbsp + u"758,07 EUR"},
        {"-9223372036854775808", u"EUR",
         minus + u"92" + nnbsp + u"233" + nnbsp + u"720" + nnbsp + u"368" + nnbsp + u"547" + nnbsp +
             u"758,08 EUR"},
        {"18446744073709551616", u"XAF",
         u"18" + nnbsp + u"446" + nnbsp + u"744" + nnbsp + u"073" + nnbsp + u"709" + nnbsp + u"551" + nnbsp +
             u"616 XAF"},
        {"-123456789012345678901234567890", u"KWD",
         minus + u"123" + nnbsp + u"456" + nnbsp + u"789" + nnbsp + u"012" + nnbsp + u"345" + nnbsp + u"678" +
             nnbsp + u"901" + nnbsp + u"234" + nnbsp + u"567,890 KWD"},
        // Outside the table: raw minor amount, ASCII minus, no grouping, code upper-cased.
        {"-1234567", u"abc", u"-1234567 ABC (unit\u00e9s mineures)"_qs},
        {"0", u"", u"0  (unit\u00e9s mineures)"_qs},
        {"-18446744073709551616", u"sek", u"-18446744073709551616 SEK (unit\u00e9s mineures)"_qs},
        // Non-ASCII letters that upper-case to ASCII ones are table codes after upper-casing.
        {"150", u"u\u017fd", u"1,50 USD"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatDeliveryMoney(big(c.amount), c.code), c.expected)
            << c.amount << " " << QString::fromUtf16(c.code).toStdString();
}

// Minus zero, whether read from text or from the JSON number, must print with no sign both inside
// and outside the table.
TEST(FormatDeliveryMoney, MinusZeroPrintsWithoutSign) {
    EXPECT_EQ(formatDeliveryMoney(deliveryMinorAmount(u"-0"), u"EUR"), u"0,00 EUR");
    EXPECT_EQ(formatDeliveryMoney(deliveryMinorAmount(json("-0")), u"ABC"), u"0 ABC (unit\u00e9s mineures)");
}

// Parses and formats in one call. Any text the parser refuses gives a single em dash instead of an
// exception.
TEST(DeliveryMoneyText, ParsesAndFormatsOrGivesEmDash) {
    EXPECT_EQ(deliveryMoneyText(u"1234567", u"eur"), u"12" + nnbsp + u"345,67 EUR");
    EXPECT_EQ(deliveryMoneyText(u"0", u"XAF"), u"0 XAF");
    EXPECT_EQ(deliveryMoneyText(u"-0", u"XAF"), u"0 XAF");
    EXPECT_EQ(deliveryMoneyText(u"9007199254740992", u"XAF"),
              u"9" + nnbsp + u"007" + nnbsp + u"199" + nnbsp + u"254" + nnbsp + u"740" + nnbsp + u"992 XAF");
    for (const char16_t* text : {u"", u"1.5", u"+1", u" 1", u"abc", u"-"})
        EXPECT_EQ(deliveryMoneyText(text, u"EUR"), u"\u2014") << QString::fromUtf16(text).toStdString();
}

// Each text must come back exactly as built, across both qint64 limits and well past 64 bits.
TEST(DeliveryMinorAmountText, PlainDecimalText) {
    for (const char* text :
         {"0", "7", "-7", "9223372036854775807", "-9223372036854775808", "9223372036854775808",
          "-9223372036854775809", "1000000000000000000", "1000000000000000000000000000000000000",
          "-123456789012345678901234567890", "100000000000000000000000000000000000000000000000001"})
        EXPECT_EQ(deliveryMinorAmountText(big(text)).toStdString(), text);
    // A parsed "-0000" writes back as "0", with neither sign nor padding.
    EXPECT_EQ(deliveryMinorAmountText(deliveryMinorAmount(u"-0000")), u"0");
}
