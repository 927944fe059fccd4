/*
 * Checks ExactInput::parse, which reads a typed decimal as a whole count of smallest units for a
 * given number of places. It also checks the per-currency places used for cash amounts. The places
 * are passed separately, so the same text gives different results per currency, as the last test
 * shows by feeding deliveryCashDecimalPlaces into parse.
 */
#include "domain/money/exact_input.h"

#include <QString>
#include <gtest/gtest.h>

TEST(ExactInput, Parse) {
    struct Case {
        const char16_t* text;
        int places;
        std::optional<qint64> expected;
    };
    const std::optional<qint64> none;
    // 12,5 at 2 places is 12 × 100 + 50 = 1250. Text with more places than allowed, such as 0,0005
    // at 3, is refused rather than rounded. Results must lie between 1 and 2^53 − 1, so 1 at 16
    // places (10^16) is refused while 15 places fits. A negative place count is refused.
    const Case cases[] = {
        // The Part's examples.
        {u"12,5", 2, 1250},
        {u"12.50", 2, 1250},
        {u"1500", 0, 1500},
        {u"1500,0", 0, none},
        {u"0,001", 3, 1},
        {u"0,0005", 3, none},
        {u"10,005", 3, 10005},
        {u"10,005", 2, none},
        // Zero is never a value.
        {u"0", 2, none},
        {u"0,00", 2, none},
        {u"000", 0, none},
        {u"0,000", 3, none},
        // Shapes that are refused.
        {u"-5", 2, none},
        {u"+5", 2, none},
        {u"1 000", 0, none},
        {u"1\u202f000", 0, none},
        {u"", 2, none},
        {u"   ", 2, none},
        {u",5", 2, none},
        {u"5,", 2, none},
        {u"5.", 2, none},
        {u"1.2.3", 3, none},
        {u"1,2,3", 3, none},
        {u"1e3", 0, none},
        {u"abc", 2, none},
        {u"\u0661\u0662", 0, none}, // Arabic-Indic digits are not \d here
        {u"\uff11", 0, none},
        // Blanks around are trimmed; commas and points are the same.
        {u"  7,25 \n", 2, 725},
        {u"\t3", 0, 3},
        {u"0007", 0, 7},
        {u"0,5", 3, 500},
        {u"2", 3, 2000},
        {u"2,", 3, none},
        // Bounds: 1 … 2^53 − 1.
        {u"0,01", 2, 1},
        {u"9007199254740991", 0, 9007199254740991},
        {u"9007199254740992", 0, none},
        {u"90071992547409,91", 2, 9007199254740991},
        {u"90071992547409,92", 2, none},
        {u"9223372036854775807", 0, none},
        {u"99999999999999999999999999", 0, none},
        {u"00000000000000000000000000001", 0, 1},
        {u"0,00000000000000000000001", 23, 1},
        {u"1", 16, none},
        {u"1", 15, 1000000000000000},
        {u"0", 2000000000, none}, // padding a zero is cut short
        {u"5", -1, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExactInput::parse(c.text, c.places), c.expected)
            << QString::fromUtf16(c.text).toStdString() << " / " << c.places;
    }
}

TEST(ExactInput, CashDecimalPlaces) {
    // Only the listed codes give places; lower case, a trailing blank and the empty code give
    // none.
    const std::pair<const char16_t*, std::optional<int>> cases[] = {
        {u"XAF", 0},
        {u"XOF", 0},
        {u"JPY", 0},
        {u"USD", 2},
        {u"EUR", 2},
        {u"AED", 2},
        {u"GBP", 2},
        {u"CAD", 2},
        {u"NGN", 2},
        {u"GHS", 2},
        {u"KES", 2},
        {u"TND", 3},
        {u"KWD", 3},
        // Narrower than the display table, and matched exactly.
        {u"BHD", std::nullopt},
        {u"KRW", std::nullopt},
        {u"CHF", std::nullopt},
        {u"eur", std::nullopt},
        {u"EUR ", std::nullopt},
        {u"", std::nullopt},
    };
    for (const auto& [code, places] : cases)
        EXPECT_EQ(deliveryCashDecimalPlaces(code), places) << QString::fromUtf16(code).toStdString();
    // Article quantities are read with three places.
    EXPECT_EQ(articleQuantityDecimalPlaces, 3);
}

TEST(ExactInput, CashAmountOnCurrencyPrecision) {
    // 10,005 on a TND order gives 10005; on a EUR order it is refused.
    EXPECT_EQ(ExactInput::parse(u"10,005", *deliveryCashDecimalPlaces(u"TND")), 10005);
    EXPECT_EQ(ExactInput::parse(u"10,005", *deliveryCashDecimalPlaces(u"EUR")), std::nullopt);
    // XAF has no decimal places, so 1500 stays 1500.
    EXPECT_EQ(ExactInput::parse(u"1500", *deliveryCashDecimalPlaces(u"XAF")), 1500);
}
