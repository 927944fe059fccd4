/*
 * Checks how DeliveryCurrencyRates reads a JSON rate table, converts minor-unit amounts between
 * currencies, and how convertDeliverySummary sums delivery rows in one display currency. Each test
 * builds a table with the rates helper, which goes through DeliveryCurrencyRates::fromJson. It
 * then queries currencies, rate and shopCurrency, or calls convert. Conversions pass through XAF,
 * whose rate is 1 unless the JSON gives another. They scale by each currency's minor-unit exponent
 * and round halves away from zero. Missing data or a non-finite result gives std::nullopt.
 */
#include "domain/money/delivery_currency_rates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Parses the literal and flags a parse error as a non-fatal failure that names the input. It still
// builds a table from document.object(), so a broken literal shows up in the assertions that
// follow.
DeliveryCurrencyRates rates(const char* json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return DeliveryCurrencyRates::fromJson(document.object());
}

// Same parse check as rates, but reads a top-level JSON array into Records through recordsOf, for
// the summary tests.
Records rows(const char* json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return recordsOf(document.array());
}

// Rates arrive both as JSON numbers and as numeric text, and codes in lower case. ABC has a rate,
// but the MissingRateOrExponentGivesNone test shows it has no exponent, so it can never be
// converted.
const char* standardRates = R"({"shop_currency":"xaf","rates":[
    {"currency_code":"EUR","rate_fcfa":655.957},
    {"currency_code":"usd","rate_fcfa":"600"},
    {"currency_code":"KWD","rate_fcfa":"2000.5"},
    {"currency_code":"ABC","rate_fcfa":10}]})";

// Wraps a plain long long in MinorAmount so tests can write small amounts inline; large amounts
// call table.convert directly.
std::optional<MinorAmount> convert(const DeliveryCurrencyRates& table, long long amount, QStringView from,
                                   QStringView to) {
    return table.convert(MinorAmount(amount), from, to);
}

} // namespace

// Codes come back upper-cased and sorted, with XAF added at rate 1 even though only shop_currency
// names it. Rate lookup does not fold case, while shopCurrency keeps the text exactly as given.
TEST(DeliveryCurrencyRates, ReadsRatesUpperCasedAndAddsXaf) {
    const DeliveryCurrencyRates table = rates(standardRates);
    EXPECT_EQ(table.currencies(), (QStringList{u"ABC"_qs, u"EUR"_qs, u"KWD"_qs, u"USD"_qs, u"XAF"_qs}));
    EXPECT_EQ(table.rate(u"EUR"_qs), 655.957);
    EXPECT_EQ(table.rate(u"USD"_qs), 600.0);
    EXPECT_EQ(table.rate(u"usd"_qs), std::nullopt); // stored upper-cased
    EXPECT_EQ(table.rate(u"XAF"_qs), 1.0);
    EXPECT_EQ(table.shopCurrency(), u"xaf"_qs);
}

// A missing, null, empty, text or object "rates" value gives a table holding only XAF at 1. An
// absent shop_currency reads as std::nullopt.
TEST(DeliveryCurrencyRates, WithoutRatesStillHoldsXaf) {
    for (const char* json :
         {"{}", R"({"rates":null})", R"({"rates":[]})", R"({"rates":"EUR"})", R"({"rates":{}})"}) {
        const DeliveryCurrencyRates table = rates(json);
        EXPECT_EQ(table.currencies(), QStringList{u"XAF"_qs}) << json;
        EXPECT_EQ(table.rate(u"XAF"_qs), 1.0) << json;
        EXPECT_EQ(table.shopCurrency(), std::nullopt) << json;
    }
}

// An explicit XAF entry, here given in lower case as text "2", overrides the default rate of 1.
TEST(DeliveryCurrencyRates, GivenXafRateIsKept) {
    const DeliveryCurrencyRates table = rates(R"({"rates":[{"currency_code":"xaf","rate_fcfa":"2"}]})");
    EXPECT_EQ(table.rate(u"XAF"_qs), 2.0);
}

// Rejected entries: zero, negative, NaN, non-numeric text, null, absent or boolean rates, a comma
// decimal, hex, text that underflows to zero, negative zero, a lone point, "inf", and array
// elements that are not objects. Accepted: "1e3", ".5", "+2." and "Infinity". Text rates may have
// surrounding spaces. A later entry for the same upper-cased code replaces an earlier one, so EUR
// ends at 655.957 rather than 600. A non-string shop_currency reads as none.
TEST(DeliveryCurrencyRates, BadElementsAreSkippedAndLaterOnesReplace) {
    const DeliveryCurrencyRates table = rates(R"({"shop_currency":42,"rates":[
        {"currency_code":"AAA","rate_fcfa":0},
        {"currency_code":"BBB","rate_fcfa":-3},
        {"currency_code":"CCC","rate_fcfa":"NaN"},
        {"currency_code":"DDD","rate_fcfa":"abc"},
        {"currency_code":"EEE","rate_fcfa":null},
        {"currency_code":"FFF"},
        {"currency_code":"GGG","rate_fcfa":true},
        {"currency_code":"HHH","rate_fcfa":"1,5"},
        {"currency_code":"III","rate_fcfa":"0x10"},
        {"currency_code":"JJJ","rate_fcfa":"1e-400"},
        {"currency_code":"KKK","rate_fcfa":"-0"},
        {"currency_code":"LLL","rate_fcfa":"."},
        {"currency_code":"MMM","rate_fcfa":"inf"},
        "not an object",
        7,
        {"currency_code":"EUR","rate_fcfa":"600"},
        {"currency_code":"eur","rate_fcfa":" 655.957 "},
        {"currency_code":"NNN","rate_fcfa":"1e3"},
        {"currency_code":"OOO","rate_fcfa":".5"},
        {"currency_code":"PPP","rate_fcfa":"+2."},
        {"currency_code":"QQQ","rate_fcfa":"Infinity"}]})");
    EXPECT_EQ(table.currencies(),
              (QStringList{u"EUR"_qs, u"NNN"_qs, u"OOO"_qs, u"PPP"_qs, u"QQQ"_qs, u"XAF"_qs}));
    EXPECT_EQ(table.rate(u"EUR"_qs), 655.957);
    EXPECT_EQ(table.rate(u"NNN"_qs), 1000.0);
    EXPECT_EQ(table.rate(u"OOO"_qs), 0.5);
    EXPECT_EQ(table.rate(u"PPP"_qs), 2.0);
    EXPECT_EQ(table.shopCurrency(), std::nullopt);
}

TEST(DeliveryCurrencyRates, CurrenciesInCodePointOrder) {
    // U+FF21 sorts before U+1F600 by code point, after it by UTF-16 code unit.
    const DeliveryCurrencyRates table = rates(
        R"({"rates":[{"currency_code":"😀","rate_fcfa":1},{"currency_code":"Ａ","rate_fcfa":1},
                     {"currency_code":"B","rate_fcfa":1},{"currency_code":"","rate_fcfa":1}]})");
    // An empty currency code is kept as an entry and sorts first, as an empty QString.
    EXPECT_EQ(table.currencies(), (QStringList{QString(), u"B"_qs, u"XAF"_qs, QString::fromUtf16(u"\uff21"),
                                               QString::fromUtf16(u"\U0001F600")}));
}

TEST(DeliveryCurrencyRates, ConvertSpecExample) {
    const DeliveryCurrencyRates table = rates(standardRates);
    // 10000 EUR cents is 100 EUR; 100 × 655.957 = 65595.7 XAF, and XAF has no minor digits, so the
    // result rounds to 65596. Lower-case codes convert the same, and a negative amount keeps its
    // sign.
    EXPECT_EQ(convert(table, 10000, u"EUR", u"XAF"), MinorAmount(65596));
    EXPECT_EQ(convert(table, -10000, u"eur", u"xaf"), MinorAmount(-65596));
}

TEST(DeliveryCurrencyRates, ConvertRoundsHalvesAwayFromZero) {
    const DeliveryCurrencyRates table = rates(
        R"({"rates":[{"currency_code":"EUR","rate_fcfa":"500"},{"currency_code":"USD","rate_fcfa":"1000"}]})");
    // 1 cent of EUR = 0.5 cent of USD exactly.
    EXPECT_EQ(convert(table, 1, u"EUR", u"USD"), MinorAmount(1));
    EXPECT_EQ(convert(table, -1, u"EUR", u"USD"), MinorAmount(-1));
    // 3 EUR cents × 500 / 1000 = 1.5 USD cents, which rounds away from zero to 2. The same rule
    // turns −3 into −2 and the 0.5 of 1 cent into 1.
    EXPECT_EQ(convert(table, 3, u"EUR", u"USD"), MinorAmount(2));
    EXPECT_EQ(convert(table, -3, u"EUR", u"USD"), MinorAmount(-2));
    EXPECT_EQ(convert(table, 2, u"EUR", u"USD"), MinorAmount(1));
    // 1 XAF = 0.2 cent of EUR: below the half rounds to zero.
    EXPECT_EQ(convert(table, 1, u"XAF", u"EUR"), MinorAmount(0));
    // 5 XAF / 500 = 0.01 EUR, exactly 1 cent.
    EXPECT_EQ(convert(table, 5, u"XAF", u"EUR"), MinorAmount(1));
}

TEST(DeliveryCurrencyRates, ConvertBetweenExponents) {
    const DeliveryCurrencyRates table = rates(standardRates);
    // 1 KWD (1000 fils) = 2000.5 XAF.
    EXPECT_EQ(convert(table, 1000, u"KWD", u"XAF"), MinorAmount(2001));
    // 2001 XAF / 2000.5 = 1.00025 KWD = 1000.25 fils, which rounds down to 1000. In the other
    // direction, 1000 fils gives 2000.5 XAF, a half that rounds up to 2001.
    EXPECT_EQ(convert(table, 2001, u"XAF", u"KWD"), MinorAmount(1000));
    // 6 USD = 3600 XAF = 5.49 EUR (548.81… cents).
    EXPECT_EQ(convert(table, 600, u"USD", u"EUR"), MinorAmount(549));
}

TEST(DeliveryCurrencyRates, SameCodeIsReturnedUnchangedWithoutRateOrExponent) {
    const DeliveryCurrencyRates table = rates(standardRates);
    const MinorAmount huge("123456789012345678901234567890");
    // When the two codes are identical, the amount is returned as is. This holds for a code with
    // no rate (ZZZ) and for one with no exponent (ABC), and for a value beyond 64 bits.
    EXPECT_EQ(table.convert(huge, u"ZZZ", u"ZZZ"), huge);
    EXPECT_EQ(table.convert(huge, u"ABC", u"ABC"), huge);
    // The comparison is exact: differing case is a conversion, which needs rates and exponents.
    EXPECT_EQ(convert(table, 5, u"eur", u"EUR"), MinorAmount(5));
    // zzz and ZZZ differ in text, so this is a real conversion, and ZZZ has neither a rate nor an
    // exponent.
    EXPECT_EQ(convert(table, 5, u"zzz", u"ZZZ"), std::nullopt);
}

TEST(DeliveryCurrencyRates, MissingRateOrExponentGivesNone) {
    const DeliveryCurrencyRates table = rates(standardRates);
    // Converting in either direction needs both sides to have a rate and an exponent. An empty
    // code has neither.
    EXPECT_EQ(convert(table, 100, u"GBP", u"XAF"), std::nullopt); // exponent, no rate
    EXPECT_EQ(convert(table, 100, u"XAF", u"GBP"), std::nullopt);
    EXPECT_EQ(convert(table, 100, u"ABC", u"XAF"), std::nullopt); // rate, no exponent
    EXPECT_EQ(convert(table, 100, u"XAF", u"ABC"), std::nullopt);
    EXPECT_EQ(convert(table, 100, u"", u"XAF"), std::nullopt);
}

TEST(DeliveryCurrencyRates, NonFiniteResultsGiveNone) {
    const DeliveryCurrencyRates table = rates(
        R"({"rates":[{"currency_code":"EUR","rate_fcfa":"Infinity"},{"currency_code":"USD","rate_fcfa":"1e308"}]})");
    // EUR × infinity is not finite, so the result is none. The reverse divides by infinity, giving
    // a finite zero, which is returned.
    EXPECT_EQ(convert(table, 1, u"EUR", u"XAF"), std::nullopt);
    EXPECT_EQ(convert(table, 1, u"XAF", u"EUR"), MinorAmount(0));
    // 1000 USD × 1e308 overflows a double to infinity, so the result is none.
    EXPECT_EQ(convert(table, 100000, u"USD", u"XAF"), std::nullopt);
    const MinorAmount beyondDouble("1" + std::string(400, '0'));
    // 10^400 cannot be held in a double, so the amount is refused before any rate is applied.
    EXPECT_EQ(table.convert(beyondDouble, u"XAF", u"USD"), std::nullopt);
}

TEST(DeliveryCurrencyRates, LargeResultIsAnExactBigInteger) {
    const DeliveryCurrencyRates table = rates(R"({"rates":[{"currency_code":"EUR","rate_fcfa":"1e10"}]})");
    // 10^20 cents × 10^10 / 100 = 10^28 XAF, beyond 64 bits: the double nearest 10^28, exactly.
    const std::optional<MinorAmount> result =
        table.convert(MinorAmount("100000000000000000000"), u"EUR", u"XAF");
    ASSERT_TRUE(result);
    // The result is the exact integer value of the double nearest 10^28, not 10^28 itself, which
    // shows the product is computed in double and then widened to a big integer.
    EXPECT_EQ(*result, MinorAmount("9999999999999999583119736832"));
}

TEST(ConvertDeliverySummary, SumsEveryMinorKeyInTheDisplayCurrency) {
    const DeliveryCurrencyRates table = rates(standardRates);
    // Every *_minor key of each row is converted from that row's currency into XAF and summed per
    // key. Totals are decimal strings, and other fields such as courier ids are ignored.
    // Deposited: 5000 × 6.55957 = 32797.85 → 32798. Extra: 1 × 6.55957 → 7. Cancelled: 100 USD
    // cents = 1 USD = 600 XAF. USD "1.5" is not an integer amount and is skipped.
    const DeliveryConvertedTotals totals = convertDeliverySummary(rows(R"([
        {"currency_code":"EUR","courier_member_id":null,"courier_label":null,
         "sold_minor":"10000","deposited_minor":5000,"extra_minor":"1"},
        {"currency_code":"xaf","sold_minor":"1000","cash_to_deposit_minor":"-250"},
        {"currency_code":"USD","sold_minor":"1.5","deposited_minor":null,"cancelled_minor":"100"}
    ])"),
                                                                  table, u"XAF");
    EXPECT_EQ(totals.totals.value(u"sold_minor"_qs), u"66596"); // 65596 + 1000; "1.5" skipped
    EXPECT_EQ(totals.totals.value(u"deposited_minor"_qs), u"32798");
    EXPECT_EQ(totals.totals.value(u"extra_minor"_qs), u"7");
    EXPECT_EQ(totals.totals.value(u"cash_to_deposit_minor"_qs), u"-250");
    EXPECT_EQ(totals.totals.value(u"cancelled_minor"_qs), u"600");
    EXPECT_EQ(totals.totals.size(), 5);
    EXPECT_TRUE(totals.missing.isEmpty());
}

TEST(ConvertDeliverySummary, CurrencyWithoutRateIsNamedOnceAndLeftOut) {
    const DeliveryCurrencyRates table = rates(standardRates);
    const DeliveryConvertedTotals totals = convertDeliverySummary(rows(R"([
        {"currency_code":"xof","sold_minor":"100","deposited_minor":"200","cancelled_minor":"5"},
        {"currency_code":"EUR","sold_minor":"10000"},
        {"currency_code":"XOF","sold_minor":"300"},
        {"currency_code":"GBP","sold_minor":"1"},
        {"sold_minor":"1"}
    ])"),
                                                                  table, u"XAF");
    // All keys of the XOF rows are dropped, so deposited_minor and cancelled_minor, which only XOF
    // rows carry, get no total at all, not even zero.
    EXPECT_EQ(totals.totals.value(u"sold_minor"_qs), u"65596");
    EXPECT_FALSE(totals.totals.contains(u"deposited_minor"_qs));
    EXPECT_FALSE(totals.totals.contains(u"cancelled_minor"_qs));
    // Currencies that cannot be converted are listed upper-cased, once each, in first-seen order.
    // A row with no currency_code is listed as an empty QString.
    EXPECT_EQ(totals.missing, (QStringList{u"XOF"_qs, u"GBP"_qs, QString()}));
}

TEST(ConvertDeliverySummary, RowsInTheDisplayCurrencyCountWithoutRate) {
    const DeliveryCurrencyRates table = rates(standardRates);
    const DeliveryConvertedTotals totals = convertDeliverySummary(
        rows(
            R"([{"currency_code":"gbp","sold_minor":"99999999999999999999"},{"currency_code":"GBP","sold_minor":"1"}])"),
        table, u"GBP");
    // Rows already in the display currency, even when lower-cased, are added without a rate. GBP
    // has none here. The sum 99999999999999999999 + 1 goes beyond 64 bits and stays exact.
    EXPECT_EQ(totals.totals.value(u"sold_minor"_qs), u"100000000000000000000");
    EXPECT_TRUE(totals.missing.isEmpty());
}

TEST(ConvertDeliverySummary, NoRowsNoTotals) {
    // An empty row list yields no total keys and no missing currencies, not zero-valued totals.
    const DeliveryConvertedTotals totals = convertDeliverySummary({}, rates("{}"), u"XAF");
    EXPECT_TRUE(totals.totals.isEmpty());
    EXPECT_TRUE(totals.missing.isEmpty());
}
