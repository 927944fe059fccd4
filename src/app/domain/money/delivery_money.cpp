#include "domain/money/delivery_money.h"

#include "domain/records/format_error.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

// Money is on the hot path of every card and every summary tile, so nothing here uses regular
// expressions: the parser and the grouping are written out, and amounts whose magnitude fits in
// 64 bits (all real ones) never touch the big-integer arithmetic beyond one comparison.

namespace {

constexpr double maxExactJsonInteger = 9007199254740991.0; // 2^53 − 1

[[noreturn]] void throwInvalidAmount() {
    throw FormatError(QStringLiteral("Montant financier entier invalide"));
}

constexpr bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Digits of one 64-bit magnitude, written backwards from the end of `end`; returns the count.
int writeDigitsBackwards(std::uint64_t magnitude, char16_t* end) {
    int count = 0;
    do {
        *--end = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
        ++count;
    } while (magnitude != 0);
    return count;
}

constexpr std::uint32_t packCode(char a, char b, char c) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c));
}

// Exponent of an already upper-cased code, or −1 outside the table.
int exponentOfUpper(QStringView code) {
    if (code.size() != 3)
        return -1;
    for (const QChar c : code) {
        if (c.unicode() < u'A' || c.unicode() > u'Z')
            return -1;
    }
    switch (packCode(static_cast<char>(code[0].unicode()), static_cast<char>(code[1].unicode()),
                     static_cast<char>(code[2].unicode()))) {
    case packCode('X', 'A', 'F'):
    case packCode('X', 'O', 'F'):
    case packCode('J', 'P', 'Y'):
    case packCode('K', 'R', 'W'):
    case packCode('G', 'N', 'F'):
    case packCode('R', 'W', 'F'):
        return 0;
    case packCode('B', 'H', 'D'):
    case packCode('J', 'O', 'D'):
    case packCode('K', 'W', 'D'):
    case packCode('O', 'M', 'R'):
    case packCode('T', 'N', 'D'):
        return 3;
    case packCode('E', 'U', 'R'):
    case packCode('U', 'S', 'D'):
    case packCode('G', 'B', 'P'):
    case packCode('C', 'A', 'D'):
    case packCode('A', 'U', 'D'):
    case packCode('C', 'H', 'F'):
    case packCode('A', 'E', 'D'):
    case packCode('M', 'A', 'D'):
    case packCode('D', 'Z', 'D'):
    case packCode('N', 'G', 'N'):
    case packCode('G', 'H', 'S'):
    case packCode('K', 'E', 'S'):
    case packCode('Z', 'A', 'R'):
    case packCode('C', 'N', 'Y'):
    case packCode('I', 'N', 'R'):
    case packCode('B', 'R', 'L'):
    case packCode('M', 'X', 'N'):
    case packCode('S', 'A', 'R'):
    case packCode('Q', 'A', 'R'):
    case packCode('E', 'G', 'P'):
    case packCode('C', 'D', 'F'):
    case packCode('R', 'U', 'B'):
    case packCode('M', 'G', 'A'):
        return 2;
    default:
        return -1;
    }
}

// The code upper-cased. Plain ASCII codes (all real ones) are upper-cased in a small buffer;
// anything else goes through Qt's full Unicode upper-casing ("uſd" becomes "USD").
class UpperCode {
public:
    explicit UpperCode(QStringView code) {
        if (code.size() <= static_cast<qsizetype>(m_buffer.size())) {
            bool ascii = true;
            for (qsizetype i = 0; i < code.size(); ++i) {
                char16_t c = code[i].unicode();
                if (c >= 0x80) {
                    ascii = false;
                    break;
                }
                if (c >= u'a' && c <= u'z')
                    c = static_cast<char16_t>(c - (u'a' - u'A'));
                m_buffer[static_cast<std::size_t>(i)] = c;
            }
            if (ascii) {
                m_view = QStringView(m_buffer.data(), code.size());
                return;
            }
        }
        m_owned = code.toString().toUpper();
        m_view = m_owned;
    }
    QStringView view() const { return m_view; }

private:
    std::array<char16_t, 8> m_buffer{};
    QString m_owned;
    QStringView m_view;
};

// Decimal digits of a magnitude beyond 64 bits, most significant first. Written by hand in chunks
// of 18 digits: cpp_int::str() trips a false -Werror=restrict of GCC 12 at -O3, and is slower.
std::u16string bigDigits(MinorAmount magnitude) {
    static const MinorAmount chunk(1000000000000000000LL);
    std::u16string reversed;
    MinorAmount quotient;
    MinorAmount remainder;
    while (magnitude >= chunk) {
        boost::multiprecision::divide_qr(magnitude, chunk, quotient, remainder);
        auto part = remainder.convert_to<std::uint64_t>();
        for (int i = 0; i < 18; ++i) {
            reversed.push_back(static_cast<char16_t>(u'0' + part % 10));
            part /= 10;
        }
        magnitude.swap(quotient);
    }
    auto part = magnitude.convert_to<std::uint64_t>();
    do {
        reversed.push_back(static_cast<char16_t>(u'0' + part % 10));
        part /= 10;
    } while (part != 0);
    return std::u16string(reversed.rbegin(), reversed.rend());
}

bool fitsInt64(const MinorAmount& amount) {
    return amount >= std::numeric_limits<std::int64_t>::min() &&
           amount <= std::numeric_limits<std::int64_t>::max();
}

// Plain form for currencies outside the table: "-123 ABC (unités mineures)".
QString formatUnknownCurrency(const MinorAmount& amount, QStringView code) {
    static const QString suffix = QStringLiteral(" (unit\u00e9s mineures)");
    const QString digits = deliveryMinorAmountText(amount);
    QString result;
    result.reserve(digits.size() + 1 + code.size() + suffix.size());
    result += digits;
    result += u' ';
    result += code;
    result += suffix;
    return result;
}

// The French layout of |amount| given as its digits: grouping, comma and fraction, with sign and code.
QString layoutMoney(const char16_t* digits, int digitCount, bool negative, int exponent, QStringView code) {
    // Left-pad with zeros to at least exponent + 1 digits.
    const int padded = std::max(digitCount, exponent + 1);
    const int zeros = padded - digitCount;
    const int integerDigits = padded - exponent;
    const int groupGaps = (integerDigits - 1) / 3;
    const int length = (negative ? 1 : 0) + integerDigits + groupGaps + (exponent > 0 ? 1 + exponent : 0) +
                       1 + static_cast<int>(code.size());

    QString result(length, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    if (negative)
        *out++ = u'\u2212';

    // Position i runs over the padded digit string; the first `zeros` positions are '0'.
    auto digitAt = [&](int i) -> char16_t { return i < zeros ? u'0' : digits[i - zeros]; };
    for (int i = 0; i < integerDigits; ++i) {
        if (i > 0 && (integerDigits - i) % 3 == 0)
            *out++ = u'\u202f';
        *out++ = digitAt(i);
    }
    if (exponent > 0) {
        *out++ = u',';
        for (int i = integerDigits; i < padded; ++i)
            *out++ = digitAt(i);
    }
    *out++ = u' ';
    for (const QChar c : code)
        *out++ = c.unicode();
    return result;
}

// Parses ^-?\d+$ (ASCII digits, nothing before or after) into `out`; false when it does not match.
bool parseMinorText(QStringView text, MinorAmount& out) {
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && text[0] == u'-') {
        negative = true;
        i = 1;
    }
    if (i == text.size())
        return false;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (!isAsciiDigit(text[j].unicode()))
            return false;
    }
    // Skip leading zeros; what remains is read in chunks of up to 18 digits.
    while (i < text.size() - 1 && text[i] == u'0')
        ++i;
    const qsizetype count = text.size() - i;
    if (count <= 18) {
        std::int64_t value = 0;
        for (qsizetype j = i; j < text.size(); ++j)
            value = value * 10 + (text[j].unicode() - u'0');
        out = negative ? -value : value;
        return true;
    }
    MinorAmount value = 0;
    static const MinorAmount chunkScale[19] = {
        1LL,
        10LL,
        100LL,
        1000LL,
        10000LL,
        100000LL,
        1000000LL,
        10000000LL,
        100000000LL,
        1000000000LL,
        10000000000LL,
        100000000000LL,
        1000000000000LL,
        10000000000000LL,
        100000000000000LL,
        1000000000000000LL,
        10000000000000000LL,
        100000000000000000LL,
        1000000000000000000LL,
    };
    qsizetype j = i;
    // A first short chunk so that every later chunk holds exactly 18 digits.
    qsizetype chunk = count % 18 == 0 ? 18 : count % 18;
    while (j < text.size()) {
        std::int64_t part = 0;
        for (qsizetype k = 0; k < chunk; ++k, ++j)
            part = part * 10 + (text[j].unicode() - u'0');
        value *= chunkScale[chunk];
        value += part;
        chunk = 18;
    }
    out = negative ? MinorAmount(-value) : value;
    return true;
}

} // namespace

MinorAmount deliveryMinorAmount(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Double: {
        // Qt keeps integers read from JSON as 64-bit integers: check those exactly, so that
        // 2^53 + 1 is not mistaken for a double that rounds into range.
        const double number = value.toDouble();
        if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > maxExactJsonInteger)
            throwInvalidAmount();
        const qint64 integer = value.toInteger(std::numeric_limits<qint64>::max());
        if (integer > static_cast<qint64>(maxExactJsonInteger) ||
            integer < -static_cast<qint64>(maxExactJsonInteger))
            throwInvalidAmount();
        return MinorAmount(integer);
    }
    case QJsonValue::String: {
        MinorAmount amount;
        if (!parseMinorText(value.toString(), amount))
            throwInvalidAmount();
        return amount;
    }
    default:
        throwInvalidAmount();
    }
}

MinorAmount deliveryMinorAmount(QStringView text) {
    MinorAmount amount;
    if (!parseMinorText(text, amount))
        throwInvalidAmount();
    return amount;
}

QString deliveryMinorAmountText(const MinorAmount& amount) {
    if (fitsInt64(amount))
        return QString::number(amount.convert_to<qint64>());
    const std::u16string digits = bigDigits(amount.sign() < 0 ? MinorAmount(-amount) : amount);
    QString text = amount.sign() < 0 ? QStringLiteral("-") : QString();
    text += QStringView(digits.data(), static_cast<qsizetype>(digits.size()));
    return text;
}

std::optional<int> deliveryCurrencyExponent(QStringView currencyCode) {
    const UpperCode code(currencyCode);
    const int exponent = exponentOfUpper(code.view());
    if (exponent < 0)
        return std::nullopt;
    return exponent;
}

QString formatDeliveryMoney(const MinorAmount& amount, QStringView currencyCode) {
    const UpperCode upper(currencyCode);
    const QStringView code = upper.view();
    const int exponent = exponentOfUpper(code);
    if (exponent < 0)
        return formatUnknownCurrency(amount, code);

    const bool negative = amount.sign() < 0;
    // Fast path: magnitudes of at most 64 bits (every amount a shop will ever see).
    if (amount >= -std::numeric_limits<std::int64_t>::max() &&
        amount <= std::numeric_limits<std::int64_t>::max()) {
        const std::int64_t signedValue = amount.convert_to<std::int64_t>();
        const std::uint64_t magnitude = signedValue < 0 ? 0 - static_cast<std::uint64_t>(signedValue)
                                                        : static_cast<std::uint64_t>(signedValue);
        std::array<char16_t, 20> buffer;
        const int count = writeDigitsBackwards(magnitude, buffer.data() + buffer.size());
        return layoutMoney(buffer.data() + buffer.size() - count, count, negative, exponent, code);
    }
    const std::u16string digits = bigDigits(negative ? MinorAmount(-amount) : amount);
    return layoutMoney(digits.data(), static_cast<int>(digits.size()), negative, exponent, code);
}

QString deliveryMoneyText(QStringView text, QStringView currencyCode) {
    MinorAmount amount;
    if (!parseMinorText(text, amount))
        return QStringLiteral("\u2014");
    return formatDeliveryMoney(amount, currencyCode);
}
