#pragma once

#include "presentation/theme/delivery_theme.h"

#include <QString>

class QLabel;

// A label in a text style and colour role of the theme, wrapped, and never read as markup (its text may come
// from the backend).
QLabel* deliveryTextLabel(const QString& objectName, DeliveryTextStyle style, DeliveryColorRole role,
                          const QString& text = {});
