#pragma once

#include "domain/money/delivery_period.h"
#include "domain/records/record.h"

#include <QDate>
#include <QString>
#include <optional>
#include <utility>

// The rules of the period bar, its choice dialog and the range picker.

// The period the bar shows: the selected one, or today's shortcut when none is selected.
DeliveryPeriod deliveryCurrentPeriod(const std::optional<DeliveryPeriod>& selected, QDate businessDay);

// The text under the bar: the label of the first shortcut that is the same period, " · " and the
// period's label; the period's label alone when no shortcut matches.
QString deliveryPeriodCaption(const DeliveryPeriod& period, QDate businessDay);

// A range picked in the date-range picker (in either order): at most 366 calendar days, the start
// moved to end minus 365 days when longer.
DeliveryPeriod deliveryCustomPeriod(QDate start, QDate end);

// The first and last day the range picker offers: 730 days before the business day, and the business
// day itself.
std::pair<QDate, QDate> deliveryPickerBounds(QDate businessDay);

// The scope's business_day as a date; today on this computer when absent or unreadable.
QDate deliveryBusinessDay(const std::optional<Record>& scope);

// The period the balance panel shows: summaryDay decoded, else the summary's first_day "/" last_day
// (first_day again without last_day) when summaryDay is none and first_day is a non-empty text.
std::optional<DeliveryPeriod> deliveryPanelPeriod(const std::optional<QString>& summaryDay,
                                                  const std::optional<Record>& summary);
