/*
 * Parses ISO 8601 dates and date-times by hand with a Cursor that walks a QStringView one position
 * at a time. parse tries year widths of 6, 5 and 4 digits, each with a fresh cursor through
 * parseWithYearDigits. Optional colons and spaces are consumed on speculation and rolled back with
 * reset when no digits follow. The result keeps the date and time as written, the microsecond and
 * an optional offset. calendarDate, toDateTime and microsecondsSinceEpoch read it as UTC when an
 * offset exists and as local time otherwise.
 */
#include "domain/records/delivery_date_time.h"

#include <QTimeZone>

namespace {

// Every read checks atEnd first, so the position never passes the end. digits and digitRun consume
// as they go, so after a failure the position is partway through; callers either reset or give up.
class Cursor {
public:
    explicit Cursor(QStringView text)
        : m_text(text) {}

    bool atEnd() const { return m_pos == m_text.size(); }
    bool peek(char16_t c) const { return !atEnd() && m_text[m_pos].unicode() == c; }
    bool accept(char16_t c) {
        if (!peek(c))
            return false;
        ++m_pos;
        return true;
    }
    // Only '0'…'9' count; other Unicode digits are refused.
    bool peekDigit() const {
        return !atEnd() && m_text[m_pos].unicode() >= u'0' && m_text[m_pos].unicode() <= u'9';
    }
    // Exactly `count` ASCII digits.
    std::optional<int> digits(int count) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (!peekDigit())
                return std::nullopt;
            // Example: "0503" read with count 2 gives 5, and the next call gives 3.
            value = value * 10 + (m_text[m_pos++].unicode() - u'0');
        }
        return value;
    }
    // Between `least` and `most` ASCII digits, as many as present.
    std::optional<int> digitRun(int least, int most, int* count = nullptr) {
        int value = 0;
        int n = 0;
        // Greedy: "12345678" with most 6 gives 123456 with count 6 and leaves "78" unread.
        while (n < most && peekDigit()) {
            value = value * 10 + (m_text[m_pos++].unicode() - u'0');
            ++n;
        }
        if (n < least)
            return std::nullopt;
        if (count)
            *count = n;
        return value;
    }
    qsizetype position() const { return m_pos; }
    void reset(qsizetype pos) { m_pos = pos; }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// A zone: " "? ("Z" | "z" | ("+" | "-") HH (":"? MM)?). Returns false when the text there is no zone.
bool parseZone(Cursor& in, std::optional<int>& offset) {
    // The start is saved so that text which is not a zone also gives back the space accepted just
    // below.
    const qsizetype start = in.position();
    in.accept(u' ');
    if (in.accept(u'Z') || in.accept(u'z')) {
        offset = 0;
        return true;
    }
    int sign = 0;
    if (in.accept(u'+'))
        sign = 1;
    else if (in.accept(u'-'))
        sign = -1;
    // Neither "Z" nor a sign: the cursor rewinds and returns false. The caller then fails, because
    // it is not at the end.
    if (sign == 0) {
        in.reset(start);
        return false;
    }
    // The hours need two digits, so "+2" fails.
    const std::optional<int> hours = in.digits(2);
    if (!hours)
        return false;
    int minutes = 0;
    const qsizetype beforeMinutes = in.position();
    const bool colon = in.accept(u':');
    if (in.peekDigit()) {
        const std::optional<int> m = in.digits(2);
        if (!m)
            return false;
        minutes = *m;
    } else if (colon) {
        in.reset(beforeMinutes);
    }
    if (*hours > 23 || minutes > 59)
        return false;
    // Example: "+0530" gives 5·3600 + 30·60 = 19800 seconds; "-05" gives -18000.
    offset = sign * (*hours * 3600 + minutes * 60);
    return true;
}

} // namespace

std::optional<DeliveryDateTime> DeliveryDateTime::parse(QStringView text) {
    // The year has 4 to 6 digits and the separators are optional, so "20240503" is read by
    // trying the longest year first and backing off, as a regular expression would.
    for (int yearDigits = 6; yearDigits >= 4; --yearDigits) {
        // The first width that parses completely wins. For "20240503", 6 digits leave "03" and no
        // day, and 5 digits leave "50" and a one-digit day. Only 4 digits give 2024-05-03.
        if (std::optional<DeliveryDateTime> parsed = parseWithYearDigits(text, yearDigits))
            return parsed;
    }
    return std::nullopt;
}

std::optional<DeliveryDateTime> DeliveryDateTime::parseWithYearDigits(QStringView text, int yearDigits) {
    Cursor in(text);
    int yearSign = 1;
    // A leading "-" makes the year negative; a "+" is accepted and has no effect.
    if (in.accept(u'-'))
        yearSign = -1;
    else
        in.accept(u'+');
    const std::optional<int> year = in.digits(yearDigits);
    if (!year)
        return std::nullopt;
    in.accept(u'-');
    const std::optional<int> month = in.digits(2);
    if (!month)
        return std::nullopt;
    in.accept(u'-');
    const std::optional<int> day = in.digits(2);
    if (!day)
        return std::nullopt;

    DeliveryDateTime result;
    result.date = QDate(yearSign * *year, *month, *day);
    // QDate refuses 2024-02-30 or month 13, so no field rolls over into the next.
    if (!result.date.isValid())
        return std::nullopt;
    // A date alone gives midnight with no offset.
    result.time = QTime(0, 0);
    if (in.atEnd())
        return result;

    // Anything after the date must start with "T" or a space.
    if (!in.accept(u'T') && !in.accept(u' '))
        return std::nullopt;
    const std::optional<int> hour = in.digits(2);
    if (!hour)
        return std::nullopt;
    int minute = 0;
    int second = 0;
    int micro = 0;
    // ":"? MM, then ":"? SS, then a fraction; a colon not followed by digits is not part of the time.
    const qsizetype afterHour = in.position();
    const bool minuteColon = in.accept(u':');
    if (in.peekDigit()) {
        const std::optional<int> m = in.digits(2);
        if (!m)
            return std::nullopt;
        minute = *m;
        const qsizetype afterMinute = in.position();
        const bool secondColon = in.accept(u':');
        if (in.peekDigit()) {
            const std::optional<int> s = in.digits(2);
            if (!s)
                return std::nullopt;
            second = *s;
            // A fraction is read only after seconds. "10:15.5" leaves ".5" for parseZone, which
            // refuses it.
            if (in.accept(u'.') || in.accept(u',')) {
                int count = 0;
                // The first six digits are kept; the rest (any number) are dropped.
                const std::optional<int> fraction = in.digitRun(1, 6, &count);
                if (!fraction)
                    return std::nullopt;
                micro = *fraction;
                // The digits are scaled to microseconds: ".123" with count 3 gives 123000, and
                // ".5" gives 500000.
                for (int i = count; i < 6; ++i)
                    micro *= 10;
                // Digits past the sixth are consumed and dropped without rounding, so ".1234567"
                // keeps 123456.
                while (in.peekDigit())
                    in.digits(1);
            }
        } else if (secondColon) {
            in.reset(afterMinute);
        }
    } else if (minuteColon) {
        in.reset(afterHour);
    }
    // parseZone may fail after consuming text; in either case the parse is refused.
    if (!in.atEnd() && !parseZone(in, result.offsetSeconds))
        return std::nullopt;
    if (!in.atEnd())
        return std::nullopt;
    // The ranges are checked only after the whole text is read, so "24:00" is refused here.
    if (*hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // QTime holds milliseconds only. A microsecond value of 123456 puts 123 ms in time and keeps
    // 123456 in microsecond.
    result.time = QTime(*hour, minute, second, micro / 1000);
    result.microsecond = micro;
    return result;
}

QDate DeliveryDateTime::calendarDate() const {
    if (!offsetSeconds)
        return date;
    // Example: "2024-05-03T23:30-02:00" is 01:30 UTC on the next day, so this returns 2024-05-04.
    return toDateTime().date();
}

QDateTime DeliveryDateTime::toDateTime() const {
    if (!offsetSeconds)
        return QDateTime(date, time, Qt::LocalTime);
    // UTC is the written time minus the offset: 10:15 at +02:00 gives 08:15 UTC.
    return QDateTime(date, time, Qt::UTC).addSecs(-*offsetSeconds);
}

qint64 DeliveryDateTime::microsecondsSinceEpoch() const {
    // The milliseconds already include microsecond / 1000, so only the remainder is added. For
    // 123456, 456 is added.
    return toDateTime().toMSecsSinceEpoch() * 1000 + microsecond % 1000;
}
