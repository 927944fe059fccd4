// Exercises the minor-amount parser, the money formatter and the exact decimal input.
// The input is read as text (optionally "amount|code") and as JSON values. Only the documented
// FormatError may escape the parser; every result is checked against a plain reference.
#include "domain/money/delivery_money.h"
#include "domain/money/exact_input.h"
#include "domain/orders/article_quantity.h"
#include "domain/records/format_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Largest integer a double holds exactly (2^53 − 1); accepted ExactInput values must lie between 1
// and this bound.
constexpr std::int64_t maxExact = 9007199254740991;

// Aborting rather than throwing makes libFuzzer record a crash, and no catch block in a caller can
// swallow it.
void check(bool condition) {
    if (!condition)
        std::abort();
}

// Oracle for what the parser must accept: one optional leading minus, then one or more ASCII
// digits and nothing else; "", "-", "+5" and " 7" fail, "-007" passes.
bool isPlainInteger(QStringView text) {
    qsizetype i = !text.isEmpty() && text[0] == u'-' ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    }
    return true;
}

// Precondition: text passed isPlainInteger. Leading zeros are dropped down to one digit, so "-000"
// reads as the negation of 0, which is 0.
MinorAmount referenceParse(QStringView text) {
    const bool negative = text.startsWith(u'-');
    QStringView digits = negative ? text.mid(1) : text;
    while (digits.size() > 1 && digits[0] == u'0')
        digits = digits.mid(1);
    // The string constructor of cpp_int reads a leading 0 as octal: the zeros are gone here.
    const MinorAmount magnitude(digits.toLatin1().toStdString());
    return negative ? MinorAmount(-magnitude) : magnitude;
}

// The formatting algorithm written as literally as the Part states it.
QString referenceFormat(const MinorAmount& amount, QStringView currency) {
    // Upper-casing before the lookup makes "eur" and "EUR" format alike; a code with no exponent
    // prints the raw minor integer, the code and a note.
    const QString code = currency.toString().toUpper();
    const std::optional<int> exponent = deliveryCurrencyExponent(code);
    if (!exponent)
        return QString::fromStdString(amount.str()) + u' ' + code + QStringLiteral(" (unit\u00e9s mineures)");
    const int e = *exponent;
    QString digits = QString::fromStdString((amount < 0 ? MinorAmount(-amount) : amount).str());
    // Left-pads to at least e+1 digits so an integer digit remains: 5 with exponent 2 becomes
    // "005", giving "0,05".
    if (digits.size() < e + 1)
        digits = QString(e + 1 - digits.size(), u'0') + digits;
    QString integer = digits.left(digits.size() - e);
    const QString fraction = digits.right(e);
    // Separators go every three digits from the right and stop before position 0: "1234567" gets
    // U+202F at 4, then at 1, giving 1 234 567.
    for (qsizetype at = integer.size() - 3; at > 0; at -= 3)
        integer.insert(at, QChar(0x202f));
    QString result = amount < 0 ? QStringLiteral("\u2212") : QString();
    result += integer;
    if (e > 0)
        result += u',' + fraction;
    return result + u' ' + code;
}

void checkText(QStringView text, QStringView code) {
    std::optional<MinorAmount> parsed;
    try {
        parsed = deliveryMinorAmount(text);
    } catch (const FormatError&) {
    }
    // Only FormatError is caught, so any other exception crashes; acceptance must match
    // isPlainInteger exactly, and rejected text must display as an em dash.
    check(parsed.has_value() == isPlainInteger(text));
    if (!parsed) {
        check(deliveryMoneyText(text, code) == u"\u2014");
        return;
    }
    check(*parsed == referenceParse(text));
    const QString formatted = formatDeliveryMoney(*parsed, code);
    check(formatted == referenceFormat(*parsed, code));
    check(deliveryMoneyText(text, code) == formatted);
}

void checkJson(const QJsonValue& value, int depth = 0) {
    // Recursion stops past depth 8, so scalars nested deeper than nine levels go unchecked.
    if (depth > 8)
        return;
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            checkJson(element, depth + 1);
        return;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            checkJson(it.value(), depth + 1);
        return;
    }
    std::optional<MinorAmount> parsed;
    try {
        parsed = deliveryMinorAmount(value);
    } catch (const FormatError&) {
    }
    if (value.isString()) {
        check(parsed.has_value() == isPlainInteger(value.toString()));
    } else if (value.isDouble()) {
        const double number = value.toDouble();
        // NaN fails number == number, and the range test runs before the cast so it never converts
        // an out-of-range value; 1.5 and 1e16 are rejected, -0.0 is accepted as 0.
        const bool exact = number == number && number >= -9007199254740991.0 &&
                           number <= 9007199254740991.0 &&
                           static_cast<double>(static_cast<std::int64_t>(number)) == number;
        check(parsed.has_value() == exact);
        if (parsed)
            check(*parsed == static_cast<std::int64_t>(number));
    } else {
        check(!parsed);
    }
    if (parsed)
        (void)formatDeliveryMoney(*parsed, u"XAF");
}

void checkExactInput(QStringView text, int places) {
    const std::optional<qint64> value = ExactInput::parse(text, places);
    if (!value)
        return;
    check(*value >= 1 && *value <= maxExact);
    if (places == 3) {
        // Written back by ArticleQuantity and read again, a quantity is unchanged.
        check(ExactInput::parse(ArticleQuantity::format(*value), 3) == value);
    }
}

// When no bar is present, the first input byte indexes this table; it mixes upper and lower case
// and includes an empty code.
const char16_t* const codes[] = {u"EUR", u"eur", u"XAF", u"KWD",      u"tnd",
                                 u"JPY", u"ABC", u"",    u"u\u017fd", u"MGA"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);

    // "amount|code" picks the code; otherwise the first byte chooses one of a few.
    const qsizetype bar = text.indexOf(u'|');
    // Splits at the first bar only; everything after it, further bars included, is the code.
    if (bar >= 0) {
        checkText(QStringView(text).left(bar), QStringView(text).mid(bar + 1));
    } else {
        const QStringView code = size > 0 ? codes[data[0] % std::size(codes)] : u"EUR";
        checkText(text, code);
    }
    checkText(text.trimmed(), u"EUR");

    // As JSON: the document itself, and the input as one element of an array (numbers alone).
    checkJson(QJsonDocument::fromJson(bytes).object());
    checkJson(QJsonDocument::fromJson(bytes).array());
    // Brackets turn a bare scalar input such as 12 or "5" into an array element; a non-array
    // document yields an empty array, so nothing is checked.
    checkJson(QJsonDocument::fromJson("[" + bytes + "]").array());

    for (int places : {0, 2, 3, 20})
        checkExactInput(text, places);
    // Reads the first eight bytes in host byte order, or 0 for shorter input; format runs on any
    // value, but the round trip is required only within ExactInput's range.
    const qint64 milliunits = size >= 8 ? qFromUnaligned<qint64>(data) : 0;
    const QString written = ArticleQuantity::format(milliunits);
    if (milliunits >= 1 && milliunits <= maxExact)
        check(ExactInput::parse(written, 3) == milliunits);
    return 0;
}
