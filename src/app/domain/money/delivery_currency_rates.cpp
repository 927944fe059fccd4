/*
 * Builds exchange rates from a JSON record and converts per-currency minor amounts into one
 * display currency. fromJson reads each rate text with parseReal, a strict decimal reader, and
 * keys the rates by upper-cased code; convert scales an amount through double by both codes' rates
 * and exponents. DeliveryConvertedSums runs rows through convertRow, add and totals in that order,
 * summing each _minor key and listing the codes it could not convert.
 */
#include "domain/money/delivery_currency_rates.h"

#include "domain/records/format_error.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>
#include <string>

namespace {

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// A real number in the usual decimal notation, whitespace around it ignored:
// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)?, or [+-]? "NaN" / "Infinity".
// Read in the C locale whatever the process locale (a French locale would want a comma).
std::optional<double> parseReal(const QString& raw) {
    // Empty input and input over 400 characters are rejected up front; the non-empty check is also
    // what makes text[0] below valid.
    const QString trimmed = raw.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 400)
        return std::nullopt;
    std::string text;
    text.reserve(static_cast<std::size_t>(trimmed.size()));
    for (const QChar c : trimmed) {
        // Any non-ASCII character rejects the input, so each remaining UTF-16 unit fits in one
        // char.
        if (c.unicode() >= 0x80)
            return std::nullopt;
        text.push_back(static_cast<char>(c.unicode()));
    }
    std::size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    const std::string_view body = std::string_view(text).substr(i);
    // Only these exact spellings are special: "-Infinity" gives −∞, while "nan" or "inf" fail the
    // grammar below.
    if (body == "NaN")
        return std::nan("");
    if (body == "Infinity")
        return negative ? -HUGE_VAL : HUGE_VAL;

    // Check the grammar by hand: Qt also reads "inf", "nan" and a trailing or bare point differently.
    std::size_t j = 0;
    std::size_t intDigits = 0;
    while (j < body.size() && isAsciiDigit(body[j])) {
        ++j;
        ++intDigits;
    }
    std::size_t fracDigits = 0;
    if (j < body.size() && body[j] == '.') {
        ++j;
        while (j < body.size() && isAsciiDigit(body[j])) {
            ++j;
            ++fracDigits;
        }
    }
    // A digit is needed on at least one side of the point: "5." and ".5" pass, while "." and "e3"
    // do not.
    if (intDigits == 0 && fracDigits == 0)
        return std::nullopt;
    if (j < body.size() && (body[j] == 'e' || body[j] == 'E')) {
        ++j;
        if (j < body.size() && (body[j] == '+' || body[j] == '-'))
            ++j;
        std::size_t expDigits = 0;
        while (j < body.size() && isAsciiDigit(body[j])) {
            ++j;
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    // Any leftover character fails, so "1,5" or "12abc" are rejected rather than read in part.
    if (j != body.size())
        return std::nullopt;

    // The grammar is checked; Qt's C-locale reader gives infinity on overflow and 0 on underflow.
    bool ok = false;
    const double value = QString::fromLatin1(body.data(), static_cast<qsizetype>(body.size())).toDouble(&ok);
    // The sign was stripped before parsing and is applied here, so "-0" gives negative zero.
    return negative ? -value : value;
}

// Code-point order, unlike QString's UTF-16 code-unit order for characters above U+FFFF.
bool codePointLess(const QString& a, const QString& b) {
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

constexpr double powersOfTen[] = {1.0, 10.0, 100.0, 1000.0};

} // namespace

DeliveryCurrencyRates DeliveryCurrencyRates::fromJson(const Record& json) {
    DeliveryCurrencyRates result;
    const QJsonArray rates = json.value(u"rates").toArray();
    for (const QJsonValue& element : rates) {
        const Record rateRecord = element.toObject();
        const std::optional<double> rate = parseReal(jsonText(rateRecord.value(u"rate_fcfa")));
        // The !(rate > 0) test also drops 0, −0 and negatives.
        if (!rate || std::isnan(*rate) || !(*rate > 0))
            continue;
        result.m_rates.insert(jsonText(rateRecord.value(u"currency_code")).toUpper(), *rate);
    }
    // XAF is added after the loop, so an XAF rate given in the input is kept.
    if (!result.m_rates.contains(QStringLiteral("XAF")))
        result.m_rates.insert(QStringLiteral("XAF"), 1.0);
    const QJsonValue shop = json.value(u"shop_currency");
    if (shop.isString())
        result.m_shopCurrency = shop.toString();
    return result;
}

QStringList DeliveryCurrencyRates::currencies() const {
    QStringList codes = m_rates.keys();
    // QHash order is unspecified, so the keys are sorted to give a stable list.
    std::sort(codes.begin(), codes.end(), codePointLess);
    return codes;
}

std::optional<double> DeliveryCurrencyRates::rate(const QString& code) const {
    const auto it = m_rates.constFind(code);
    if (it == m_rates.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<MinorAmount> DeliveryCurrencyRates::convert(const MinorAmount& amount, QStringView from,
                                                          QStringView to) const {
    // This shortcut compares the views exactly, so "abc" to "ABC" still goes through the rates and
    // needs that code to have both a rate and an exponent.
    if (from == to)
        return amount;
    const QString fromCode = from.toString().toUpper();
    const QString toCode = to.toString().toUpper();
    const std::optional<double> rateFrom = rate(fromCode);
    const std::optional<double> rateTo = rate(toCode);
    const std::optional<int> exponentFrom = deliveryCurrencyExponent(fromCode);
    const std::optional<int> exponentTo = deliveryCurrencyExponent(toCode);
    if (!rateFrom || !rateTo || !exponentFrom || !exponentTo)
        return std::nullopt;
    // The chain is minor → major → FCFA → target major → target minor: 1050 minor units of a code
    // with exponent 2 and rate 655.957, converted into a code with exponent 0 and rate 1, give
    // 10.5 × 655.957 = 6887.5485, which rounds to 6888.
    const double value = amount.convert_to<double>() / powersOfTen[*exponentFrom] * *rateFrom / *rateTo *
                         powersOfTen[*exponentTo];
    // A result that overflowed or became NaN gives none rather than an amount.
    if (!std::isfinite(value))
        return std::nullopt;
    // std::round rounds halves away from zero; the rounded double is an integer, converted exactly.
    return MinorAmount(std::round(value));
}

DeliveryConvertedSums::Row DeliveryConvertedSums::convertRow(const Record& row,
                                                             const DeliveryCurrencyRates& rates,
                                                             QStringView displayCurrency) {
    Row converted;
    // The code is upper-cased once here and used both for converting and as the code reported in
    // missing.
    converted.code = jsonText(row.value(u"currency_code")).toUpper();
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        QString key = it.key();
        if (!key.endsWith(u"_minor"))
            continue;
        MinorAmount amount;
        try {
            // A value that deliveryMinorAmount rejects with FormatError leaves its key out of the
            // row entirely, so it neither adds to a sum nor marks the code missing.
            amount = deliveryMinorAmount(it.value());
        } catch (const FormatError&) {
            continue;
        }
        converted.amounts.append({std::move(key), rates.convert(amount, converted.code, displayCurrency)});
    }
    return converted;
}

void DeliveryConvertedSums::add(const Row& row) {
    for (const auto& [key, amount] : row.amounts) {
        // A key that could not be converted records the row's code once and skips only that key;
        // the row's other keys are still summed.
        if (!amount) {
            if (!m_missing.contains(row.code))
                m_missing.append(row.code);
            continue;
        }
        // QMap's operator[] creates a default-constructed amount for a key seen for the first
        // time, and the map keeps the totals sorted by key.
        m_sums[key] += *amount;
    }
}

DeliveryConvertedTotals DeliveryConvertedSums::totals() const {
    DeliveryConvertedTotals result;
    for (auto it = m_sums.constBegin(); it != m_sums.constEnd(); ++it)
        result.totals.insert(it.key(), deliveryMinorAmountText(it.value()));
    result.missing = m_missing;
    return result;
}

DeliveryConvertedTotals convertDeliverySummary(const Records& rows, const DeliveryCurrencyRates& rates,
                                               QStringView displayCurrency) {
    DeliveryConvertedSums sums;
    for (const Record& row : rows)
        sums.add(DeliveryConvertedSums::convertRow(row, rates, displayCurrency));
    return sums.totals();
}
