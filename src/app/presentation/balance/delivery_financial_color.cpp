/*
 * Gives the colour of each money state and of each metric amount key. Most states use fixed ARGB
 * colours whatever the theme. "sold" and "cancelled" switch on isDark, and "all" takes the theme's
 * onSurfaceVariant role. deliveryMetricColor maps the amount keys onto the same state colours, so
 * a metric tile matches its state.
 */
#include "presentation/balance/delivery_financial_color.h"

#include "presentation/theme/delivery_theme.h"

QColor deliveryFinancialColor(DeliveryFinancialFilter filter, const DeliveryTheme& theme) {
    const bool dark = theme.isDark();
    switch (filter) {
    case DeliveryFinancialFilter::all:
        return theme.color(DeliveryColorRole::onSurfaceVariant);
    case DeliveryFinancialFilter::salePending:
        return QColor::fromRgba(0xFFCE93D8);
    case DeliveryFinancialFilter::sold:
        return QColor::fromRgba(dark ? 0xFF71DFB1 : 0xFF006644);
    case DeliveryFinancialFilter::cashDue:
        return QColor::fromRgba(0xFFFFB74D);
    case DeliveryFinancialFilter::deposited:
        return QColor::fromRgba(0xFF4DB6AC);
    case DeliveryFinancialFilter::unsold:
        return QColor::fromRgba(0xFF90CAF9);
    case DeliveryFinancialFilter::cancelled:
        return QColor::fromRgba(dark ? 0xFFFFABA5 : 0xFFAB2424);
    }
    // Reached only when the filter holds a value outside the listed enumerators.
    return theme.color(DeliveryColorRole::onSurface);
}

// Keys are compared exactly. Any key not listed, "unsold" among them since no amount key maps to
// it, gets the theme's primary colour.
QColor deliveryMetricColor(const QString& key, const DeliveryTheme& theme) {
    if (key == u"sold_minor")
        return deliveryFinancialColor(DeliveryFinancialFilter::sold, theme);
    if (key == u"deposited_minor")
        return deliveryFinancialColor(DeliveryFinancialFilter::deposited, theme);
    if (key == u"cash_to_deposit_minor")
        return deliveryFinancialColor(DeliveryFinancialFilter::cashDue, theme);
    if (key == u"sale_confirmation_pending_minor")
        return deliveryFinancialColor(DeliveryFinancialFilter::salePending, theme);
    if (key == u"cancelled_minor")
        return deliveryFinancialColor(DeliveryFinancialFilter::cancelled, theme);
    return theme.color(DeliveryColorRole::primary);
}
