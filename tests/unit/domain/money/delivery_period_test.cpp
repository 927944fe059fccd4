/*
 * Checks DeliveryPeriod, which is either a closed range of days or the single shared whole-history
 * value. It also checks deliveryPeriodShortcuts, which builds fifteen named periods from a given
 * today. A period has a French label and an encoded form that decode reads back. It also has a
 * pair of ISO day strings, empty for the whole history, and same compares two periods. Shortcut
 * tests pass today explicitly, so results do not depend on the clock. The range helper turns a
 * period into first/last ISO text or "all", and the shortcut helper picks an entry by its label.
 */
#include "domain/money/delivery_period.h"

#include <gtest/gtest.h>

namespace {

QString arrow(const char16_t* first, const char16_t* last) {
    // Joins two day labels with a spaced right arrow, the form a multi-day label takes.
    return QString::fromUtf16(first) + u" \u2192 " + QString::fromUtf16(last);
}

// First and last day of a shortcut as "yyyy-MM-dd/yyyy-MM-dd" (both even for one day).
std::string range(const DeliveryPeriod& period) {
    // The whole history is reported as "all" before any date is read, since its dates are
    // placeholders.
    if (period.isEverything())
        return "all";
    return QString(period.firstDay().toString(Qt::ISODate) + u'/' + period.lastDay().toString(Qt::ISODate))
        .toStdString();
}

// Returns the entry whose label matches. When none does, it records a failure and falls back to
// the first entry so the caller's comparison still runs.
const DeliveryPeriodShortcut& shortcut(const QList<DeliveryPeriodShortcut>& list, const char16_t* label) {
    for (const DeliveryPeriodShortcut& entry : list) {
        if (entry.label == QStringView(label))
            return entry;
    }
    ADD_FAILURE() << "no shortcut " << QString::fromUtf16(label).toStdString();
    return list.first();
}

} // namespace

TEST(DeliveryPeriod, LabelEncodedAndDays) {
    // A one-day period labels as dd/MM/yyyy and encodes as one ISO date, while days still gives
    // both ends.
    const DeliveryPeriod day(QDate(2024, 5, 3), QDate(2024, 5, 3));
    EXPECT_EQ(day.label(), u"03/05/2024");
    EXPECT_EQ(day.encoded(), u"2024-05-03");
    EXPECT_EQ(day.days(), std::make_pair(std::optional(u"2024-05-03"_qs), std::optional(u"2024-05-03"_qs)));

    const DeliveryPeriod span(QDate(2023, 12, 25), QDate(2024, 1, 7));
    EXPECT_EQ(span.label(), arrow(u"25/12/2023", u"07/01/2024"));
    EXPECT_EQ(span.encoded(), u"2023-12-25/2024-01-07");
    EXPECT_EQ(span.days(), std::make_pair(std::optional(u"2023-12-25"_qs), std::optional(u"2024-01-07"_qs)));

    // everything() hands out one shared object, as the address check shows. Its dates read as
    // 2000-01-01, but it encodes as "all" and its days pair holds no dates.
    const DeliveryPeriod& all = DeliveryPeriod::everything();
    EXPECT_TRUE(all.isEverything());
    EXPECT_EQ(all.firstDay(), QDate(2000, 1, 1));
    EXPECT_EQ(all.lastDay(), QDate(2000, 1, 1));
    EXPECT_EQ(all.label(), u"Toutes les commandes");
    EXPECT_EQ(all.encoded(), u"all");
    EXPECT_EQ(all.days(), std::make_pair(std::optional<QString>(), std::optional<QString>()));
    EXPECT_EQ(&all, &DeliveryPeriod::everything());
}

TEST(DeliveryPeriod, YearIsWrittenAsIs) {
    // Years are written without padding: 999 takes three digits and 12345 takes five, in both the
    // encoded form and the label.
    const DeliveryPeriod early(QDate(999, 2, 3), QDate(999, 2, 3));
    EXPECT_EQ(early.encoded(), u"999-02-03");
    EXPECT_EQ(early.label(), u"03/02/999");
    const DeliveryPeriod far(QDate(12345, 6, 7), QDate(12345, 6, 8));
    EXPECT_EQ(far.encoded(), u"12345-06-07/12345-06-08");
    EXPECT_TRUE(DeliveryPeriod::decode(far.encoded())->same(far));
    // Reading wants a year of four to six digits, so a year before 1000 does not survive a round trip.
    EXPECT_EQ(DeliveryPeriod::decode(early.encoded()), std::nullopt);
    EXPECT_TRUE(DeliveryPeriod::decode(u"0999-02-03")->same(early));
}

TEST(DeliveryPeriod, Same) {
    // same compares both ends, so changing either the first or the last day makes periods differ.
    const DeliveryPeriod a(QDate(2024, 5, 1), QDate(2024, 5, 3));
    EXPECT_TRUE(a.same(DeliveryPeriod(QDate(2024, 5, 1), QDate(2024, 5, 3))));
    EXPECT_FALSE(a.same(DeliveryPeriod(QDate(2024, 5, 1), QDate(2024, 5, 4))));
    EXPECT_FALSE(a.same(DeliveryPeriod(QDate(2024, 5, 2), QDate(2024, 5, 3))));
    // The whole history equals only itself, even against a range with its placeholder dates.
    const DeliveryPeriod placeholder(QDate(2000, 1, 1), QDate(2000, 1, 1));
    EXPECT_FALSE(placeholder.same(DeliveryPeriod::everything()));
    EXPECT_FALSE(DeliveryPeriod::everything().same(placeholder));
    EXPECT_TRUE(DeliveryPeriod::everything().same(*DeliveryPeriod::decode(u"all")));
}

TEST(DeliveryPeriod, Decode) {
    // A null view, an empty text and an absent optional all decode to nothing, while "all" decodes
    // to the whole history in either form.
    EXPECT_EQ(DeliveryPeriod::decode(QStringView()), std::nullopt);
    EXPECT_EQ(DeliveryPeriod::decode(u""), std::nullopt);
    EXPECT_EQ(DeliveryPeriod::decode(std::optional<QString>()), std::nullopt);
    EXPECT_TRUE(DeliveryPeriod::decode(u"all")->isEverything());
    EXPECT_TRUE(DeliveryPeriod::decode(std::optional(u"all"_qs))->isEverything());

    struct Case {
        const char16_t* text;
        const char* range; // nullptr: none
    };
    // Accepted: a lone date, a slash pair, the basic yyyyMMdd form, and date-times. Refused: an
    // impossible 29 February 2023, unpadded fields, day-first order, empty halves, upper-case ALL,
    // a leading blank, and words in place of a date. With a zone the UTC date is used: 23:30 at
    // −02:00 is 01:30 UTC on 4 May.
    const Case cases[] = {
        {u"2024-05-03", "2024-05-03/2024-05-03"},
        {u"2024-05-01/2024-05-03", "2024-05-01/2024-05-03"},
        {u"2024-05-01/x/2024-05-03", "2024-05-01/2024-05-03"}, // first and last pieces only
        {u"20240503", "2024-05-03/2024-05-03"},
        {u"2024-05-03T23:30:00", "2024-05-03/2024-05-03"},
        {u"2024-05-03T23:30:00-02:00", "2024-05-04/2024-05-04"}, // a zone gives the UTC date
        {u"2024-02-29", "2024-02-29/2024-02-29"},
        {u"2023-02-29", nullptr},
        {u"2024-5-3", nullptr},
        {u"03/05/2024", nullptr},
        {u"2024-05-03/", nullptr},
        {u"/2024-05-03", nullptr},
        {u"/", nullptr},
        {u"ALL", nullptr},
        {u"all/all", nullptr},
        {u" 2024-05-03", nullptr},
        {u"2024-05-03/demain", nullptr},
        {u"hier/2024-05-03", nullptr},
    };
    // A null range means the text must decode to nothing; otherwise it must decode and match the
    // expected ends.
    for (const Case& c : cases) {
        const std::optional<DeliveryPeriod> period = DeliveryPeriod::decode(c.text);
        if (!c.range)
            EXPECT_EQ(period, std::nullopt) << QString::fromUtf16(c.text).toStdString();
        else if (!period)
            ADD_FAILURE() << "no period for " << QString::fromUtf16(c.text).toStdString();
        else
            EXPECT_EQ(range(*period), c.range) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(DeliveryPeriod, EncodedDecodesToTheSamePeriod) {
    // Decoding an encoded period must give one that is the same, encodes the same and labels the
    // same. The periods cover the whole history, one day, a year change, and a span of years
    // ending on a leap day.
    const DeliveryPeriod periods[] = {
        DeliveryPeriod::everything(),
        DeliveryPeriod(QDate(2024, 5, 3), QDate(2024, 5, 3)),
        DeliveryPeriod(QDate(2023, 12, 31), QDate(2024, 1, 1)),
        DeliveryPeriod(QDate(1999, 1, 1), QDate(2024, 2, 29)),
    };
    for (const DeliveryPeriod& period : periods) {
        const std::optional<DeliveryPeriod> decoded = DeliveryPeriod::decode(period.encoded());
        ASSERT_TRUE(decoded) << period.encoded().toStdString();
        EXPECT_TRUE(decoded->same(period)) << period.encoded().toStdString();
        EXPECT_EQ(decoded->encoded(), period.encoded());
        EXPECT_EQ(decoded->label(), period.label());
    }
    // Every shortcut built for 2024-03-10 must survive the same round trip.
    for (const DeliveryPeriodShortcut& entry : deliveryPeriodShortcuts(QDate(2024, 3, 10)))
        EXPECT_TRUE(DeliveryPeriod::decode(entry.period.encoded())->same(entry.period))
            << entry.label.toStdString();
}

TEST(DeliveryPeriodShortcuts, FifteenInOrderOnAWednesday) {
    // 2024-05-15 is a Wednesday.
    const QList<DeliveryPeriodShortcut> list = deliveryPeriodShortcuts(QDate(2024, 5, 15));
    struct Expected {
        const char16_t* label;
        bool chip;
        const char* range;
    };
    // Four single days back from today come first, then the whole history, then weeks, rolling day
    // counts, calendar months and rolling month spans. Only the first five are chips. Weeks run
    // Monday to Sunday, so on Wednesday the 15th this week is the 13th to today and last week is
    // the 6th to the 12th.
    const Expected expected[] = {
        {u"Aujourd\u2019hui", true, "2024-05-15/2024-05-15"},
        {u"Hier", true, "2024-05-14/2024-05-14"},
        {u"Avant-hier", true, "2024-05-13/2024-05-13"},
        {u"Avant-avant-hier", true, "2024-05-12/2024-05-12"},
        {u"Tout", true, "all"},
        {u"Cette semaine", false, "2024-05-13/2024-05-15"},
        {u"Semaine derni\u00e8re", false, "2024-05-06/2024-05-12"},
        {u"7 jours", false, "2024-05-09/2024-05-15"},
        {u"30 jours", false, "2024-04-16/2024-05-15"},
        {u"Ce mois-ci", false, "2024-05-01/2024-05-15"},
        {u"Mois dernier", false, "2024-04-01/2024-04-30"},
        {u"60 jours", false, "2024-03-17/2024-05-15"},
        {u"90 jours", false, "2024-02-16/2024-05-15"},
        {u"6 mois", false, "2023-11-15/2024-05-15"},
        {u"12 mois", false, "2023-05-16/2024-05-15"},
    };
    // The size is asserted first so the indexed loop cannot read past the list.
    ASSERT_EQ(list.size(), 15);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(list[i].label, QStringView(expected[i].label)) << i;
        EXPECT_EQ(list[i].chip, expected[i].chip) << i;
        EXPECT_EQ(range(list[i].period), expected[i].range) << list[i].label.toStdString();
    }
}

TEST(DeliveryPeriodShortcuts, DayCountsIncludeToday) {
    const QDate today(2024, 5, 15);
    const QList<DeliveryPeriodShortcut> list = deliveryPeriodShortcuts(today);
    // Counts days from the first day to today, both included. 2023-11-15 is 182 days before
    // 2024-05-15, plus one gives 183 for six months. Twelve months start on 2023-05-16 and, across
    // the leap day, give 366.
    auto span = [&](const char16_t* label) {
        return shortcut(list, label).period.firstDay().daysTo(today) + 1;
    };
    EXPECT_EQ(span(u"7 jours"), 7);
    EXPECT_EQ(span(u"30 jours"), 30);
    EXPECT_EQ(span(u"60 jours"), 60);
    EXPECT_EQ(span(u"90 jours"), 90);
    EXPECT_EQ(span(u"6 mois"), 183);
    EXPECT_EQ(span(u"12 mois"), 366);
}

TEST(DeliveryPeriodShortcuts, SundayAndMondayWeeks) {
    // Sunday 2024-05-19 (W = 7): the week started six days before.
    const QList<DeliveryPeriodShortcut> sunday = deliveryPeriodShortcuts(QDate(2024, 5, 19));
    EXPECT_EQ(range(shortcut(sunday, u"Cette semaine").period), "2024-05-13/2024-05-19");
    EXPECT_EQ(range(shortcut(sunday, u"Semaine derni\u00e8re").period), "2024-05-06/2024-05-12");
    // Monday 2024-05-20: this week is today alone.
    const QList<DeliveryPeriodShortcut> monday = deliveryPeriodShortcuts(QDate(2024, 5, 20));
    EXPECT_EQ(range(shortcut(monday, u"Cette semaine").period), "2024-05-20/2024-05-20");
    EXPECT_EQ(range(shortcut(monday, u"Semaine derni\u00e8re").period), "2024-05-13/2024-05-19");
}

TEST(DeliveryPeriodShortcuts, MonthAndYearBoundaries) {
    struct Case {
        QDate today;
        const char* thisMonth;
        const char* lastMonth;
        const char* yesterday;
        const char* lastWeek;
    };
    // Each case makes yesterday, this month, last month or last week cross a month or year end,
    // including leap and common Februaries.
    const Case cases[] = {
        // First of January: last month is December of the year before.
        {QDate(2024, 1, 1), "2024-01-01/2024-01-01", "2023-12-01/2023-12-31", "2023-12-31/2023-12-31",
         "2023-12-25/2023-12-31"},
        // March of a leap year: February has 29 days.
        {QDate(2024, 3, 1), "2024-03-01/2024-03-01", "2024-02-01/2024-02-29", "2024-02-29/2024-02-29",
         "2024-02-19/2024-02-25"},
        {QDate(2023, 3, 31), "2023-03-01/2023-03-31", "2023-02-01/2023-02-28", "2023-03-30/2023-03-30",
         "2023-03-20/2023-03-26"},
        // The last day of a 31-day month.
        {QDate(2024, 7, 31), "2024-07-01/2024-07-31", "2024-06-01/2024-06-30", "2024-07-30/2024-07-30",
         "2024-07-22/2024-07-28"},
    };
    for (const Case& c : cases) {
        const QList<DeliveryPeriodShortcut> list = deliveryPeriodShortcuts(c.today);
        const std::string day = c.today.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(range(shortcut(list, u"Ce mois-ci").period), c.thisMonth) << day;
        EXPECT_EQ(range(shortcut(list, u"Mois dernier").period), c.lastMonth) << day;
        EXPECT_EQ(range(shortcut(list, u"Hier").period), c.yesterday) << day;
        EXPECT_EQ(range(shortcut(list, u"Semaine derni\u00e8re").period), c.lastWeek) << day;
    }
}

TEST(DeliveryPeriodShortcuts, DaylightSavingDoesNotShiftDays) {
    // Around the European switch to summer time (31 March 2024), whatever the machine's zone.
    const QList<DeliveryPeriodShortcut> list = deliveryPeriodShortcuts(QDate(2024, 4, 1));
    EXPECT_EQ(range(shortcut(list, u"Hier").period), "2024-03-31/2024-03-31");
    EXPECT_EQ(range(shortcut(list, u"Avant-hier").period), "2024-03-30/2024-03-30");
    EXPECT_EQ(range(shortcut(list, u"7 jours").period), "2024-03-26/2024-04-01");
}

TEST(DeliveryPeriodShortcuts, ShortcutLabelsFindTheirPeriod) {
    // The first shortcut in list order that is the same as a period names it (used by the bar).
    const QList<DeliveryPeriodShortcut> list = deliveryPeriodShortcuts(QDate(2024, 5, 15));
    // Gives the first matching label, or an empty string when no shortcut matches; 10 to 15 May is
    // six days and matches none.
    auto nameOf = [&](const DeliveryPeriod& period) -> QString {
        for (const DeliveryPeriodShortcut& entry : list) {
            if (entry.period.same(period))
                return entry.label;
        }
        return {};
    };
    EXPECT_EQ(nameOf(DeliveryPeriod::everything()), u"Tout");
    EXPECT_EQ(nameOf(DeliveryPeriod(QDate(2024, 5, 9), QDate(2024, 5, 15))), u"7 jours");
    EXPECT_EQ(nameOf(DeliveryPeriod(QDate(2024, 5, 15), QDate(2024, 5, 15))), u"Aujourd\u2019hui");
    EXPECT_EQ(nameOf(DeliveryPeriod(QDate(2024, 5, 10), QDate(2024, 5, 15))), u"");
}
