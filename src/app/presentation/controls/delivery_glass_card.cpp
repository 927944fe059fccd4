#include "presentation/controls/delivery_glass_card.h"

#include "presentation/controls/delivery_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

DeliveryGlassCard::DeliveryGlassCard(QWidget* content, QMargins outerSpacing, QMargins innerSpacing,
                                     QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_outer(outerSpacing) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(outerSpacing + innerSpacing);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
}

DeliveryGlassCard::~DeliveryGlassCard() = default;

void DeliveryGlassCard::paintEvent(QPaintEvent*) {
    const DeliveryTheme& theme = DeliveryTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect().marginsRemoved(m_outer)).adjusted(0.5, 0.5, -0.5, -0.5),
                         DeliveryTheme::glassRadius, DeliveryTheme::glassRadius);
    painter.fillPath(
        shape, deliveryWithOpacity(theme.color(DeliveryColorRole::surface), DeliveryTheme::glassOpacity));
    painter.setPen(QPen(deliveryWithOpacity(theme.color(DeliveryColorRole::outlineVariant),
                                            DeliveryTheme::glassBorderOpacity),
                        1));
    painter.drawPath(shape);
}
