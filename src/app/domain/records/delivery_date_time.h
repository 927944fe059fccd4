#pragma once

#include <QDate>
#include <QDateTime>
#include <QStringView>
#include <QTime>
#include <optional>

// An ISO 8601 date or date-time as the backend writes it ("2024-05-03", "2024-05-03T10:15:00Z",
// "2024-05-03 10:15:00.123456+02:00"), kept to the microsecond.
//
// Accepted forms: [+-]YYYY..YYYYYY, "-"?, MM, "-"?, DD, then optionally "T" or " " and HH, then
// optionally ":"? MM, then optionally ":"? SS, then optionally "." or "," and one or more fraction
// digits (the first six are kept), then optionally "Z"/"z" or "+HH"/"-HH" with an optional ":"? MM,
// each zone optionally preceded by one space. Every field must be in range (no overflow into the
// next month or day); ASCII digits only; nothing before or after.
struct DeliveryDateTime {
    QDate date;
    QTime time;                       // to the millisecond
    int microsecond = 0;              // 0 … 999 999 within the second
    std::optional<int> offsetSeconds; // set when the text names a zone; then the instant is known

    static std::optional<DeliveryDateTime> parse(QStringView text);

    // The calendar date the text denotes: the date as written when it names no zone, the UTC
    // date otherwise.
    QDate calendarDate() const;
    // The instant: UTC when the text names a zone, local time otherwise.
    QDateTime toDateTime() const;
    // Microseconds since the Unix epoch of toDateTime().
    qint64 microsecondsSinceEpoch() const;

private:
    static std::optional<DeliveryDateTime> parseWithYearDigits(QStringView text, int yearDigits);
};
