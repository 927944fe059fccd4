#pragma once

#include "domain/money/delivery_money.h"
#include "domain/records/record.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// Exchange rates of trevando_summary_currency_v1: the value of one major unit of each currency in
// FCFA (XAF), keyed by upper-cased code, and the shop's own currency. XAF is always present.
class DeliveryCurrencyRates {
public:
    // Never fails: an element whose rate_fcfa does not read as a real number, is not greater than
    // 0 or is NaN is skipped; a later element with the same code replaces an earlier one; XAF is
    // added at 1.0 unless given. A rate of "Infinity" is kept but makes every conversion through it
    // none.
    static DeliveryCurrencyRates fromJson(const Record& json);

    // The rate codes in ascending code-point order.
    QStringList currencies() const;

    // Rate of an upper-cased code exactly as stored (no case folding here).
    std::optional<double> rate(const QString& code) const;

    // shop_currency when it is a text, else none (the text as given, not upper-cased).
    const std::optional<QString>& shopCurrency() const { return m_shopCurrency; }

    // The amount (minor units of `from`) in minor units of `to`, rounded half away from zero;
    // the amount itself when from == to exactly; none when either code (upper-cased) has no rate
    // or no exponent, or when the result is not a finite number.
    std::optional<MinorAmount> convert(const MinorAmount& amount, QStringView from, QStringView to) const;

private:
    QHash<QString, double> m_rates;
    std::optional<QString> m_shopCurrency;
};

// Per-currency amounts converted into one display currency.
struct DeliveryConvertedTotals {
    // Amount key (such as "sold_minor") → decimal text of the sum in the display currency.
    QMap<QString, QString> totals;
    // Upper-cased codes left out for want of a rate, each once, in order of first appearance.
    QStringList missing;
};

// Sums every "_minor" key of every row, converted from the row's currency_code (upper-cased) into
// the display currency. Values that are not minor amounts are skipped silently.
DeliveryConvertedTotals convertDeliverySummary(const Records& rows, const DeliveryCurrencyRates& rates,
                                               QStringView displayCurrency);

// convertDeliverySummary in two steps, so that a row converted once can count in several totals:
// convertRow, then add it to each sums it belongs to (in row order), then totals().
class DeliveryConvertedSums {
public:
    struct Row {
        QString code; // upper-cased currency_code
        // Each "_minor" key that holds a minor amount, with the amount converted (none: no rate).
        QList<std::pair<QString, std::optional<MinorAmount>>> amounts;
    };
    static Row convertRow(const Record& row, const DeliveryCurrencyRates& rates, QStringView displayCurrency);

    void add(const Row& row);
    DeliveryConvertedTotals totals() const;

private:
    QMap<QString, MinorAmount> m_sums;
    QStringList m_missing;
};
