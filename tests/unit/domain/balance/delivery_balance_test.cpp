// The balance tab's rules: display currency, dashboard days, groups per courier, tiles, avatars.

#include "domain/balance/delivery_balance.h"
#include "domain/money/delivery_money.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Invalid JSON text gives an empty object, and therefore rates built from nothing.
DeliveryCurrencyRates ratesOf(const char* json) {
    return DeliveryCurrencyRates::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
}

// Amounts are strings in minor units. The deposit amount defaults to "0" so most rows only state
// sales.
Record row(const QJsonValue& courier, const QJsonValue& label, const QString& currency, const QString& sold,
           const QString& toDeposit = u"0"_s) {
    return Record{{u"courier_member_id"_s, courier},
                  {u"courier_label"_s, label},
                  {u"currency_code"_s, currency},
                  {u"sold_minor"_s, sold},
                  {u"cash_to_deposit_minor"_s, toDeposit}};
}

} // namespace

TEST(DeliveryBalance, DisplayCurrencyChoice) {
    const DeliveryCurrencyRates withShop = ratesOf(
        R"({"shop_currency":"eur","rates":[{"currency_code":"EUR","rate_fcfa":655.957},{"currency_code":"TND","rate_fcfa":190}]})");
    const DeliveryCurrencyRates withoutShop =
        ratesOf(R"({"rates":[{"currency_code":"EUR","rate_fcfa":655.957}]})");
    struct Case {
        const DeliveryCurrencyRates* rates;
        std::optional<QString> stored;
        QString expected;
    };
    // A stored code is kept only when the rates hold it exactly, and XAF always counts as held.
    // Otherwise the shop's currency upper-cased is used, and without a shop currency the result is
    // XAF.
    const QList<Case> cases{
        {&withShop, u"TND"_s, u"TND"_s},     {&withShop, u"XAF"_s, u"XAF"_s}, // XAF is always among the rates
        {&withShop, u"NGN"_s, u"EUR"_s}, // no longer in the rates: the shop's, upper-cased
        {&withShop, u"tnd"_s, u"EUR"_s}, // kept only when the rates hold it exactly
        {&withShop, std::nullopt, u"EUR"_s}, {&withoutShop, std::nullopt, u"XAF"_s},
        {&withoutShop, u"GBP"_s, u"XAF"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(deliveryDisplayCurrency(c.stored, *c.rates), c.expected)
            << c.stored.value_or(u"-"_s).toStdString();
}

TEST(DeliveryBalance, DashboardDaysAndIdentity) {
    const Record scope{
        {u"workspace_id"_s, u"w1"_s}, {u"store_id"_s, u"s1"_s}, {u"business_day"_s, u"2024-05-15"_s}};
    using Days = std::pair<std::optional<QString>, std::optional<QString>>;
    // "first/last" splits into its two days, and "all" means no bounds. No choice takes the
    // scope's business day for both ends, without checking that it is a date ("demain").
    EXPECT_EQ(deliveryDashboardDays(u"2024-05-01/2024-05-03"_s, scope),
              Days(u"2024-05-01"_s, u"2024-05-03"_s));
    EXPECT_EQ(deliveryDashboardDays(u"all"_s, scope), Days(std::nullopt, std::nullopt));
    EXPECT_EQ(deliveryDashboardDays(std::nullopt, scope), Days(u"2024-05-15"_s, u"2024-05-15"_s));
    const Record odd{{u"business_day"_s, u"demain"_s}};
    EXPECT_EQ(deliveryDashboardDays(std::nullopt, odd), Days(u"demain"_s, u"demain"_s));

    const QDateTime at(QDate(2024, 5, 15), QTime(12, 0, 1, 250));
    // The identity joins workspace, store, period, member and time with colons. Absent parts leave
    // empty fields, and the time is written as ISO text with milliseconds.
    EXPECT_EQ(deliverySummaryIdentity(scope, std::nullopt, std::nullopt, std::nullopt),
              u"summary:w1:s1:2024-05-15::"_s);
    EXPECT_EQ(deliverySummaryIdentity(scope, u"all"_s, u"m7"_s, at),
              u"summary:w1:s1:all:m7:2024-05-15T12:00:01.250"_s);
    EXPECT_EQ(deliverySummaryCurrencyKey(u"w1"_s), u"trevando.summary.currency.v1.w1"_s);
}

TEST(DeliveryBalance, GroupsPerCourierInFirstRowOrder) {
    const Records rows{
        row(u"m2"_s, u"Jean"_s, u"XAF"_s, u"1000"_s),
        row(QJsonValue::Null, QJsonValue::Null, u"XAF"_s, u"500"_s),
        row(u"m1"_s, u"Aïcha"_s, u"XAF"_s, u"200"_s),
        row(u"m2"_s, u"Jean Mbarga"_s, u"EUR"_s, u"4550"_s, u"4550"_s),
        Record{{u"currency_code"_s, u"XAF"_s}, {u"sold_minor"_s, u"1"_s}}, // no id at all: with the null ones
    };
    // Groups follow the first row of each courier: m2, then the unassigned, then m1. Rows with a
    // null id and rows with no id key share one unassigned group with an empty id.
    const QList<DeliveryCourierGroup> groups = deliveryCourierGroups(rows);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].id, u"m2"_s);
    // The label comes from the group's last row, not its first.
    EXPECT_EQ(groups[0].label, u"Jean Mbarga"_s); // the last row's label
    EXPECT_EQ(groups[0].rows.size(), 2);
    EXPECT_EQ(groups[1].id, QString());
    EXPECT_EQ(groups[1].label, u"Commandes non affectées"_s);
    EXPECT_EQ(groups[1].rows.size(), 2);
    EXPECT_EQ(groups[2].label, u"Aïcha"_s);

    // Each group converted on its own, in the display currency; a currency without a rate is left out.
    const DeliveryCurrencyRates rates = ratesOf(R"({"rates":[{"currency_code":"EUR","rate_fcfa":655.957}]})");
    const DeliveryConvertedTotals jean = convertDeliverySummary(groups[0].rows, rates, u"XAF");
    // 45,50 EUR at 655.957 make 29 846 XAF; the group's own XAF row adds 1 000 to the sales.
    EXPECT_EQ(deliveryCourierGroupLine(jean, u"XAF"_s),
              deliveryMoneyText(u"30846", u"XAF") + u" vendus · "_s + deliveryMoneyText(u"29846", u"XAF") +
                  u" à déposer"_s);
    // No rows give a zero total in the display currency rather than an empty text.
    const DeliveryConvertedTotals none = convertDeliverySummary({}, rates, u"EUR");
    EXPECT_EQ(deliveryTotalText(none, u"sold_minor"_s, u"EUR"_s), deliveryMoneyText(u"0", u"EUR"));
}

// One pass over the rows gives what converting all the rows and each group's rows apart gives: sums, and
// the currencies without a rate in the order of their first row (overall and within each group).
TEST(DeliveryBalance, ConvertedGroupsMatchTheirRowsConvertedApart) {
    const DeliveryCurrencyRates rates = ratesOf(
        R"({"rates":[{"currency_code":"EUR","rate_fcfa":655.957},{"currency_code":"USD","rate_fcfa":603.5}]})");
    // Three tables: empty, a single row, and a mix of lower-case codes, repeated missing
    // currencies, a malformed amount and a row with no amount at all.
    const QList<Records> tables{
        {},
        {row(u"m1"_s, u"Jean"_s, u"XAF"_s, u"1000"_s, u"250"_s)},
        {
            row(u"m1"_s, u"Jean"_s, u"XAF"_s, u"100"_s),             // Jean's group comes first
            row(u"m2"_s, u"Karim"_s, u"NGN"_s, u"900"_s),            // no rate: first missing overall
            row(u"m1"_s, u"Jean"_s, u"xof"_s, u"300"_s),             // no rate, lower case
            row(u"m1"_s, u"Jean"_s, u"eur"_s, u"4550"_s, u"4550"_s), // a rate once upper-cased
            row(u"m2"_s, u"Karim"_s, u"XOF"_s, u"12"_s),             // missing again: listed once
            row(QJsonValue::Null, QJsonValue::Null, u"USD"_s, u"199"_s, u"abc"_s), // malformed amount skipped
            row(u"m1"_s, u"Jean"_s, u"NGN"_s, u"7"_s),
            Record{{u"courier_member_id"_s, u"m3"_s},
                   {u"currency_code"_s, u"TND"_s}}, // no amount: not missing
        },
    };
    // Repeated for three display currencies, including NGN, which has no rate of its own.
    for (const QString& display : {u"XAF"_s, u"EUR"_s, u"NGN"_s}) {
        for (const Records& rows : tables) {
            // The one-pass result must equal the separate grouping plus a conversion of each group
            // and of all rows, field by field.
            const DeliveryConvertedGroups converted = convertDeliveryGroups(rows, rates, display);
            const DeliveryConvertedTotals all = convertDeliverySummary(rows, rates, display);
            EXPECT_EQ(converted.totals.totals, all.totals) << display.toStdString();
            EXPECT_EQ(converted.totals.missing, all.missing) << display.toStdString();
            const QList<DeliveryCourierGroup> groups = deliveryCourierGroups(rows);
            ASSERT_EQ(converted.groups.size(), groups.size());
            ASSERT_EQ(converted.groupTotals.size(), groups.size());
            for (qsizetype i = 0; i < groups.size(); ++i) {
                EXPECT_EQ(converted.groups[i].id, groups[i].id);
                EXPECT_EQ(converted.groups[i].label, groups[i].label);
                EXPECT_EQ(converted.groups[i].rows, groups[i].rows);
                const DeliveryConvertedTotals apart = convertDeliverySummary(groups[i].rows, rates, display);
                EXPECT_EQ(converted.groupTotals[i].totals, apart.totals) << i;
                EXPECT_EQ(converted.groupTotals[i].missing, apart.missing) << i;
            }
        }
    }
}

TEST(DeliveryBalance, TileWidthFollowsTheAvailableWidth) {
    struct Case {
        int available;
        qreal scale;
        int width;
    };
    // The expected widths fit three columns 12 apart from 760 up, two from 420 up, and the full
    // width below, rounded down. For example, (1000 − 24) / 3 = 325.33 gives 325 and (759 − 12) /
    // 2 = 373.5 gives 373. At 420, a scale of 1.3 keeps two columns while 1.31 drops to one.
    const QList<Case> cases{{1000, 1, 325},  {760, 1, 245},    {759, 1, 373}, {420, 1, 204},
                            {420, 1.3, 204}, {420, 1.31, 420}, {419, 1, 419}};
    for (const Case& c : cases)
        EXPECT_EQ(deliveryMetricTileWidth(c.available, c.scale), c.width) << c.available;
    // Six tiles, with the fifth being the one still awaiting delivery confirmation.
    ASSERT_EQ(deliveryMetricTiles().size(), 6);
    EXPECT_EQ(deliveryMetricTiles().at(4).label, u"Livraison à confirmer"_s);
}

TEST(DeliveryBalance, TimezoneInitialAndPictures) {
    const Record summary{{u"timezone"_s, u"Africa/Douala"_s}};
    const Record scope{{u"timezone"_s, u"Africa/Tunis"_s}};
    // The summary's zone wins, then the scope's, and without either a dash is shown.
    EXPECT_EQ(deliveryTimezoneLine(summary, scope), u"Fuseau : Africa/Douala"_s);
    EXPECT_EQ(deliveryTimezoneLine(std::nullopt, scope), u"Fuseau : Africa/Tunis"_s);
    EXPECT_EQ(deliveryTimezoneLine(Record{}, Record{}), u"Fuseau : —"_s);

    // The initial is the first non-space character upper-cased, taken as a whole code point even
    // outside the basic plane. Blank text gives "?".
    EXPECT_EQ(deliveryAvatarInitial(u"   "_s), u"?"_s);
    EXPECT_EQ(deliveryAvatarInitial(u"  jean"_s), u"J"_s);
    EXPECT_EQ(deliveryAvatarInitial(u"élodie"_s), u"É"_s);
    EXPECT_EQ(deliveryAvatarInitial(u"\U0001D49C x"_s), u"\U0001D49C"_s);

    const Records couriers{Record{{u"membership_id"_s, u"m1"_s}, {u"avatar_url"_s, u"https://a/1.png"_s}},
                           Record{{u"membership_id"_s, u"m2"_s}, {u"avatar_url"_s, QJsonValue::Null}},
                           Record{{u"membership_id"_s, 3}}};
    // Only string membership ids are kept, so the numeric id is dropped. A null avatar still gets
    // an entry, with no address, which gives a size of 2.
    const auto photos = deliveryCourierPhotos(couriers);
    EXPECT_EQ(photos.size(), 2);
    EXPECT_EQ(photos.value(u"m1"_s), std::optional<QString>(u"https://a/1.png"_s));
    EXPECT_EQ(photos.value(u"m2"_s), std::nullopt);
}

TEST(DeliveryBalance, AvatarAddressesThatMayBeFetched) {
    const QUrl local(u"http://127.0.0.1:54321"_s);
    struct Case {
        const char* url;
        bool production;
        bool localBuild;
    };
    // Production allows only https without user info. A local build also allows http on exactly
    // the given host and port, but no other port, scheme or relative path.
    const QList<Case> cases{
        {"https://cdn.example.test/a.png", true, true},
        {"http://cdn.example.test/a.png", false, false},
        {"http://127.0.0.1:54321/avatars/courier-1.png", false, true},
        {"http://127.0.0.1:8080/a.png", false, false}, // another port of the machine
        {"file:///etc/passwd", false, false},
        {"ftp://cdn.example.test/a.png", false, false},
        {"https://user:pw@cdn.example.test/a.png", false, false},
        {"data:image/png;base64,AAAA", false, false},
        {"/avatars/courier-1.png", false, false},
    };
    for (const Case& c : cases) {
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(deliveryAvatarUrlAllowed(url, std::nullopt), c.production) << c.url;
        EXPECT_EQ(deliveryAvatarUrlAllowed(url, local), c.localBuild) << c.url;
    }
}
