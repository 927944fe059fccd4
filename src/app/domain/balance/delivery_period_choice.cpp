/*
 * Computes the period bar's values: the current period, its caption, a bounded custom range, the
 * picker's bounds, the business day and the period the balance panel shows. Business days come
 * from the scope's business_day, with today's date as fallback.
 */
#include "domain/balance/delivery_period_choice.h"

#include "domain/records/delivery_date_time.h"

using namespace Qt::StringLiterals;

// With nothing selected, the period is the single business day.
DeliveryPeriod deliveryCurrentPeriod(const std::optional<DeliveryPeriod>& selected, QDate businessDay) {
    if (selected)
        return *selected;
    return DeliveryPeriod(businessDay, businessDay);
}

// Shortcuts are rebuilt from the business day on each call. The first one whose period is the same
// wins.
QString deliveryPeriodCaption(const DeliveryPeriod& period, QDate businessDay) {
    for (const DeliveryPeriodShortcut& shortcut : deliveryPeriodShortcuts(businessDay)) {
        if (shortcut.period.same(period))
            return shortcut.label + u" · "_s + period.label();
    }
    return period.label();
}

DeliveryPeriod deliveryCustomPeriod(QDate start, QDate end) {
    if (end < start)
        std::swap(start, end);
    // daysTo counts whole days. A range longer than 365 days keeps its end and moves its start to
    // 365 days earlier, giving 366 calendar days inclusive.
    if (start.daysTo(end) > 365)
        start = end.addDays(-365);
    return DeliveryPeriod(start, end);
}

std::pair<QDate, QDate> deliveryPickerBounds(QDate businessDay) {
    return {businessDay.addDays(-730), businessDay};
}

// Falls back to today when the scope is absent, business_day is not text, does not parse, or gives
// an invalid date.
QDate deliveryBusinessDay(const std::optional<Record>& scope) {
    if (scope) {
        const QJsonValue value = scope->value(u"business_day");
        if (value.isString()) {
            if (const std::optional<DeliveryDateTime> parsed = DeliveryDateTime::parse(value.toString())) {
                const QDate day = parsed->calendarDate();
                if (day.isValid())
                    return day;
            }
        }
    }
    return QDate::currentDate();
}

std::optional<DeliveryPeriod> deliveryPanelPeriod(const std::optional<QString>& summaryDay,
                                                  const std::optional<Record>& summary) {
    // A present summaryDay decides on its own, even when it does not decode.
    if (summaryDay)
        return DeliveryPeriod::decode(summaryDay);
    if (!summary)
        return std::nullopt;
    const QJsonValue first = summary->value(u"first_day");
    if (!first.isString() || first.toString().isEmpty())
        return std::nullopt;
    const QJsonValue last = summary->value(u"last_day");
    // A non-text last_day repeats first_day, so "D" becomes the one-day text "D/D".
    const QString lastText = last.isString() ? last.toString() : first.toString();
    const QString text = first.toString() + u'/' + lastText;
    return DeliveryPeriod::decode(text);
}
