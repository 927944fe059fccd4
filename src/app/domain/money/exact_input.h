#pragma once

#include <QStringView>
#include <QtGlobal>
#include <optional>

// Exact decimal input of the operation dialogs.
class ExactInput {
public:
    // The text as a positive integer count of 10^-places units: blanks trimmed, commas read as
    // points, then ^\d+(\.\d+)?$ (ASCII digits) with at most `places` fraction digits. None when
    // it does not match, has too many decimals, or the value is below 1 or above 2^53 − 1.
    // With 2 places "12,5" and "12.50" give 1250; with 0 places "1500,0" gives none.
    static std::optional<qint64> parse(QStringView text, int places);
};

// Decimal places of a cash amount by the row's currency code, matched exactly (upper case, no
// other normalisation): XAF, XOF, JPY 0; USD, EUR, AED, GBP, CAD, NGN, GHS, KES 2; TND, KWD 3;
// none for every other code, so such an amount can never be confirmed.
std::optional<int> deliveryCashDecimalPlaces(QStringView currencyCode);

// Quantities of articles always have 3 decimal places (milliunits).
inline constexpr int articleQuantityDecimalPlaces = 3;
