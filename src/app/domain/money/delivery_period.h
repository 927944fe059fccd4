#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>
#include <utility>

// A range of calendar days, or the whole history. Immutable.
class DeliveryPeriod {
public:
    // The days first … last; the caller keeps last not before first.
    DeliveryPeriod(QDate firstDay, QDate lastDay);

    // The single whole-history value (both dates 1 January 2000).
    static const DeliveryPeriod& everything();

    // None for an empty text; everything for "all"; otherwise the first and the last piece of
    // the text split at "/" each read as an ISO 8601 date (or date-time, of which the calendar
    // date is kept); none when either does not parse.
    static std::optional<DeliveryPeriod> decode(QStringView text);
    static std::optional<DeliveryPeriod> decode(const std::optional<QString>& text);
    static std::optional<DeliveryPeriod> decode(const QString& text) { return decode(QStringView(text)); }
    static std::optional<DeliveryPeriod> decode(const char16_t* text) { return decode(QStringView(text)); }

    QDate firstDay() const { return m_firstDay; }
    QDate lastDay() const { return m_lastDay; }
    bool isEverything() const { return m_everything; }

    // "Toutes les commandes", "03/05/2024" or "01/05/2024 → 03/05/2024".
    QString label() const;
    // "all", "2024-05-03" or "2024-05-01/2024-05-03".
    QString encoded() const;
    // (first, last) as yyyy-MM-dd, or (none, none) for the whole history.
    std::pair<std::optional<QString>, std::optional<QString>> days() const;
    // Both whole history, or neither and both dates equal.
    bool same(const DeliveryPeriod& other) const;

private:
    DeliveryPeriod(QDate firstDay, QDate lastDay, bool everything);

    QDate m_firstDay;
    QDate m_lastDay;
    bool m_everything = false;
};

// A ready-made period: its French label, whether the bar shows it as a chip, and the period.
struct DeliveryPeriodShortcut {
    QString label;
    bool chip = false;
    DeliveryPeriod period;
};

// The fifteen shortcuts for the given business day, in display order.
QList<DeliveryPeriodShortcut> deliveryPeriodShortcuts(QDate businessDay);
