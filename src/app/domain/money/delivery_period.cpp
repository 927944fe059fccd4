/*
 * Implements DeliveryPeriod, a range of calendar days or the whole history, and the list of
 * ready-made shortcuts built around a business day. decode reads a text into a period by parsing
 * its date pieces with DeliveryDateTime. label and encoded write the French display form and the
 * stored form, and days gives the ISO bounds. A flag marks the whole-history value; when it is
 * set, label, encoded, days and same never look at the dates.
 */
#include "domain/money/delivery_period.h"

#include "domain/records/delivery_date_time.h"

namespace {

// Pads to at least two digits: 3 gives "03", and 12 stays "12".
QString twoDigits(int value) {
    return QString::number(value).rightJustified(2, u'0');
}

// yyyy-MM-dd with the year as is (unpadded) and month and day on two digits.
QString isoDay(QDate day) {
    return QString::number(day.year()) + u'-' + twoDigits(day.month()) + u'-' + twoDigits(day.day());
}

// dd/MM/yyyy with the year as is.
QString frenchDay(QDate day) {
    return twoDigits(day.day()) + u'/' + twoDigits(day.month()) + u'/' + QString::number(day.year());
}

std::optional<QDate> parseDay(QStringView text) {
    const std::optional<DeliveryDateTime> parsed = DeliveryDateTime::parse(text);
    if (!parsed)
        return std::nullopt;
    // A text that parses but whose calendar date is invalid is treated like one that does not
    // parse.
    const QDate day = parsed->calendarDate();
    if (!day.isValid())
        return std::nullopt;
    return day;
}

} // namespace

DeliveryPeriod::DeliveryPeriod(QDate firstDay, QDate lastDay)
    : DeliveryPeriod(firstDay, lastDay, false) {}

DeliveryPeriod::DeliveryPeriod(QDate firstDay, QDate lastDay, bool everything)
    : m_firstDay(firstDay)
    , m_lastDay(lastDay)
    , m_everything(everything) {}

// A function-local static built once on first use. Its dates are placeholders that the
// whole-history checks in the methods below never read.
const DeliveryPeriod& DeliveryPeriod::everything() {
    static const DeliveryPeriod value(QDate(2000, 1, 1), QDate(2000, 1, 1), true);
    return value;
}

std::optional<DeliveryPeriod> DeliveryPeriod::decode(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    if (text == u"all")
        return everything();
    // The text is split at the first and last slash. "2024-05-01/2024-05-03" gives 1 May to 3 May.
    // A text without a slash uses the whole text for both ends, giving a single day. With "a/b/c",
    // the piece "b" is ignored.
    const qsizetype firstSlash = text.indexOf(u'/');
    const qsizetype lastSlash = text.lastIndexOf(u'/');
    const QStringView firstPiece = firstSlash < 0 ? text : text.left(firstSlash);
    const QStringView lastPiece = lastSlash < 0 ? text : text.mid(lastSlash + 1);
    const std::optional<QDate> first = parseDay(firstPiece);
    const std::optional<QDate> last = parseDay(lastPiece);
    if (!first || !last)
        return std::nullopt;
    // Nothing here checks that the first day is not after the last; the pieces are kept in the
    // order they were written.
    return DeliveryPeriod(*first, *last);
}

std::optional<DeliveryPeriod> DeliveryPeriod::decode(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    return decode(QStringView(*text));
}

QString DeliveryPeriod::label() const {
    if (m_everything)
        return QStringLiteral("Toutes les commandes");
    if (m_firstDay == m_lastDay)
        return frenchDay(m_firstDay);
    return frenchDay(m_firstDay) + u" \u2192 " + frenchDay(m_lastDay);
}

QString DeliveryPeriod::encoded() const {
    if (m_everything)
        return QStringLiteral("all");
    if (m_firstDay == m_lastDay)
        return isoDay(m_firstDay);
    return isoDay(m_firstDay) + u'/' + isoDay(m_lastDay);
}

std::pair<std::optional<QString>, std::optional<QString>> DeliveryPeriod::days() const {
    if (m_everything)
        return {std::nullopt, std::nullopt};
    return {isoDay(m_firstDay), isoDay(m_lastDay)};
}

// The flag wins over the dates: everything() compared with a plain period of 1 January 2000 to 1
// January 2000 is not the same, although their dates are equal.
bool DeliveryPeriod::same(const DeliveryPeriod& other) const {
    if (m_everything || other.m_everything)
        return m_everything && other.m_everything;
    return m_firstDay == other.m_firstDay && m_lastDay == other.m_lastDay;
}

QList<DeliveryPeriodShortcut> deliveryPeriodShortcuts(QDate businessDay) {
    const QDate today = businessDay;
    auto daysBefore = [&](int n) { return today.addDays(-n); };
    auto oneDay = [](QDate day) { return DeliveryPeriod(day, day); };

    // dayOfWeek runs from 1 for Monday to 7 for Sunday. For Wednesday 8 May 2024 it is 3, so
    // monday is 6 May, and last week is 29 April to 5 May.
    const QDate monday = today.addDays(-(today.dayOfWeek() - 1));
    const QDate firstOfMonth = QDate(today.year(), today.month(), 1);
    // Stepping back one day from the first of the month crosses year ends too. From 15 January
    // 2024 this gives 31 December 2023, so last month starts on 1 December 2023.
    const QDate endOfLastMonth = firstOfMonth.addDays(-1);
    const QDate startOfLastMonth = QDate(endOfLastMonth.year(), endOfLastMonth.month(), 1);

    // Each range includes today. daysBefore(6) to today is 7 days, 182 back gives 183 days for "6
    // mois", and 365 back gives 366 days for "12 mois". Only the first five entries are chips.
    return {
        {QStringLiteral("Aujourd\u2019hui"), true, oneDay(today)},
        {QStringLiteral("Hier"), true, oneDay(daysBefore(1))},
        {QStringLiteral("Avant-hier"), true, oneDay(daysBefore(2))},
        {QStringLiteral("Avant-avant-hier"), true, oneDay(daysBefore(3))},
        {QStringLiteral("Tout"), true, DeliveryPeriod::everything()},
        {QStringLiteral("Cette semaine"), false, DeliveryPeriod(monday, today)},
        {QStringLiteral("Semaine derni\u00e8re"), false,
         DeliveryPeriod(monday.addDays(-7), monday.addDays(-1))},
        {QStringLiteral("7 jours"), false, DeliveryPeriod(daysBefore(6), today)},
        {QStringLiteral("30 jours"), false, DeliveryPeriod(daysBefore(29), today)},
        {QStringLiteral("Ce mois-ci"), false, DeliveryPeriod(firstOfMonth, today)},
        {QStringLiteral("Mois dernier"), false, DeliveryPeriod(startOfLastMonth, endOfLastMonth)},
        {QStringLiteral("60 jours"), false, DeliveryPeriod(daysBefore(59), today)},
        {QStringLiteral("90 jours"), false, DeliveryPeriod(daysBefore(89), today)},
        {QStringLiteral("6 mois"), false, DeliveryPeriod(daysBefore(182), today)},
        {QStringLiteral("12 mois"), false, DeliveryPeriod(daysBefore(365), today)},
    };
}
