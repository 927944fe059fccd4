/*
 * Formats a signed milliunit quantity as whole articles, adding a comma and one to three fraction
 * digits only when the fraction is non-zero, with trailing zeros dropped.
 */
#include "domain/orders/article_quantity.h"

QString ArticleQuantity::format(qint64 milliunits) {
    const bool negative = milliunits < 0;
    // The magnitude in unsigned arithmetic, so that the smallest qint64 has one too.
    const quint64 magnitude =
        negative ? 0 - static_cast<quint64>(milliunits) : static_cast<quint64>(milliunits);
    const quint64 whole = magnitude / 1000;
    quint64 fraction = magnitude % 1000;
    QString text = negative ? QStringLiteral("-") : QString();
    text += QString::number(whole);
    if (fraction == 0)
        return text;
    // Trailing zeros are stripped while the width shrinks, and rightJustified restores the leading
    // zeros: 1050 leaves fraction 50, then 5 with 2 digits, which gives "1,05".
    int digits = 3;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    return text + u',' + QString::number(fraction).rightJustified(digits, u'0');
}
