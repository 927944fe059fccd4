// The period bar's rules: the current period, the text under the bar, the custom range's cut, the
// picker's bounds and the period the balance panel shows.

#include "domain/balance/delivery_period_choice.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
// A fixed Wednesday serves as today, so the shortcut ranges below stay stable.
const QDate wednesday(2024, 5, 15);
}

TEST(DeliveryPeriodChoice, CaptionNamesTheFirstMatchingShortcut) {
    struct Case {
        std::optional<DeliveryPeriod> selected;
        QString caption;
    };
    // A range equal to a shortcut takes its name. 9–15 May is the seven days ending today, 6–12
    // May is Monday to Sunday of the previous week, and April is the previous month. Other ranges
    // show only their dates.
    const QList<Case> cases{
        {std::nullopt, u"Aujourd’hui · 15/05/2024"_s},
        {DeliveryPeriod::everything(), u"Tout · Toutes les commandes"_s},
        {DeliveryPeriod(QDate(2024, 5, 14), QDate(2024, 5, 14)), u"Hier · 14/05/2024"_s},
        // A custom range equal to a shortcut carries its name.
        {DeliveryPeriod(QDate(2024, 5, 9), wednesday), u"7 jours · 09/05/2024 → 15/05/2024"_s},
        {DeliveryPeriod(QDate(2024, 5, 6), QDate(2024, 5, 12)),
         u"Semaine dernière · 06/05/2024 → 12/05/2024"_s},
        {DeliveryPeriod(QDate(2024, 4, 1), QDate(2024, 4, 30)), u"Mois dernier · 01/04/2024 → 30/04/2024"_s},
        {DeliveryPeriod(QDate(2024, 5, 2), QDate(2024, 5, 4)), u"02/05/2024 → 04/05/2024"_s},
    };
    for (const Case& c : cases) {
        // No selection means today.
        const DeliveryPeriod current = deliveryCurrentPeriod(c.selected, wednesday);
        EXPECT_EQ(deliveryPeriodCaption(current, wednesday), c.caption);
    }
}

TEST(DeliveryPeriodChoice, CustomRangeKeepsAtMost366Days) {
    struct Case {
        QDate start, end, first, last;
    };
    const QDate end(2024, 5, 15);
    // A 400-day pick keeps the 366 days ending at its last day, and a backwards pick is put in
    // order.
    const QList<Case> cases{
        {end.addDays(-399), end, end.addDays(-365), end}, // 400 days: the last 366 stay
        {end.addDays(-365), end, end.addDays(-365), end}, // exactly 366 days: kept
        {end, end.addDays(-3), end.addDays(-3), end},     // picked backwards
        {end, end, end, end},
    };
    for (const Case& c : cases) {
        const DeliveryPeriod period = deliveryCustomPeriod(c.start, c.end);
        EXPECT_EQ(period.firstDay(), c.first);
        EXPECT_EQ(period.lastDay(), c.last);
        EXPECT_FALSE(period.isEverything());
    }
    // The picker reaches back 730 days and no further than today.
    EXPECT_EQ(deliveryPickerBounds(wednesday), std::make_pair(wednesday.addDays(-730), wednesday));
}

TEST(DeliveryPeriodChoice, PanelPeriodAndBusinessDay) {
    const Record summary{{u"first_day"_s, u"2024-05-10"_s}, {u"last_day"_s, u"2024-05-12"_s}};
    const Record firstOnly{{u"first_day"_s, u"2024-05-10"_s}};
    // "all" passes through. Otherwise the summary's days give a range, or a single day when only
    // the first is present. An empty first day, a missing summary or an invalid stored date give
    // nothing.
    EXPECT_EQ(deliveryPanelPeriod(u"all"_s, summary)->encoded(), u"all"_s);
    EXPECT_EQ(deliveryPanelPeriod(std::nullopt, summary)->encoded(), u"2024-05-10/2024-05-12"_s);
    EXPECT_EQ(deliveryPanelPeriod(std::nullopt, firstOnly)->encoded(), u"2024-05-10"_s);
    EXPECT_FALSE(deliveryPanelPeriod(std::nullopt, Record{{u"first_day"_s, u""_s}}));
    EXPECT_FALSE(deliveryPanelPeriod(std::nullopt, std::nullopt));
    EXPECT_FALSE(deliveryPanelPeriod(u"2024-13-01"_s, summary));

    EXPECT_EQ(deliveryBusinessDay(Record{{u"business_day"_s, u"2024-05-15"_s}}), wednesday);
    // A business day that is missing or not a date falls back to today's date.
    EXPECT_EQ(deliveryBusinessDay(Record{{u"business_day"_s, u"hier"_s}}), QDate::currentDate());
    EXPECT_EQ(deliveryBusinessDay(std::nullopt), QDate::currentDate());
}
