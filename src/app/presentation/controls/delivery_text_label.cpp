/*
 * Creates a parentless, word-wrapped plain-text label with the given object name and theme style;
 * the caller must give it a parent or layout.
 */
#include "presentation/controls/delivery_text_label.h"

#include <QLabel>

QLabel* deliveryTextLabel(const QString& objectName, DeliveryTextStyle style, DeliveryColorRole role,
                          const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    DeliveryTheme::styleText(label, style, role);
    return label;
}
