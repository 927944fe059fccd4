#include "domain/money/exact_input.h"

#include <QString>

std::optional<qint64> ExactInput::parse(QStringView text, int places) {
    if (places < 0)
        return std::nullopt;
    const QStringView trimmed = text.trimmed();
    // Whole part, then optionally a point or comma and a non-empty fraction; ASCII digits only.
    qsizetype i = 0;
    auto isDigit = [&](qsizetype at) {
        return trimmed[at].unicode() >= u'0' && trimmed[at].unicode() <= u'9';
    };
    while (i < trimmed.size() && isDigit(i))
        ++i;
    const QStringView whole = trimmed.left(i);
    QStringView fraction;
    if (whole.isEmpty())
        return std::nullopt;
    if (i < trimmed.size()) {
        if (trimmed[i] != u'.' && trimmed[i] != u',')
            return std::nullopt;
        const qsizetype start = ++i;
        while (i < trimmed.size() && isDigit(i))
            ++i;
        fraction = trimmed.mid(start, i - start);
        if (fraction.isEmpty() || i != trimmed.size())
            return std::nullopt;
    }
    if (fraction.size() > places)
        return std::nullopt;

    // whole, then fraction padded to `places` digits, read as a decimal integer; the bound
    // 2^53 − 1 is far inside 64 bits, so overflow is tested against it directly.
    constexpr qint64 maximum = 9007199254740991;
    qint64 value = 0;
    auto push = [&](int digit) {
        if (value > (maximum - digit) / 10)
            return false;
        value = value * 10 + digit;
        return true;
    };
    for (const QChar c : whole) {
        if (!push(c.unicode() - u'0'))
            return std::nullopt;
    }
    for (const QChar c : fraction) {
        if (!push(c.unicode() - u'0'))
            return std::nullopt;
    }
    // Padding zeros: zero stays zero (and is no value), anything else overflows within 16 steps.
    if (value == 0)
        return std::nullopt;
    for (qsizetype k = fraction.size(); k < places; ++k) {
        if (!push(0))
            return std::nullopt;
    }
    if (value < 1)
        return std::nullopt;
    return value;
}

std::optional<int> deliveryCashDecimalPlaces(QStringView currencyCode) {
    for (const QStringView code : {u"XAF", u"XOF", u"JPY"}) {
        if (currencyCode == code)
            return 0;
    }
    for (const QStringView code : {u"USD", u"EUR", u"AED", u"GBP", u"CAD", u"NGN", u"GHS", u"KES"}) {
        if (currencyCode == code)
            return 2;
    }
    for (const QStringView code : {u"TND", u"KWD"}) {
        if (currencyCode == code)
            return 3;
    }
    return std::nullopt;
}
