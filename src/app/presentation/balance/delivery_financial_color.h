#pragma once

#include "domain/orders/delivery_filters.h"

#include <QColor>
#include <QString>

class DeliveryTheme;

// The colour that marks a money state in a theme.
QColor deliveryFinancialColor(DeliveryFinancialFilter filter, const DeliveryTheme& theme);
// The colour of a metric tile, by its amount key.
QColor deliveryMetricColor(const QString& key, const DeliveryTheme& theme);
