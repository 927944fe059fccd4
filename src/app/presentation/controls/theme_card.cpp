/*
 * Paints a rounded, outlined card in the current theme's colours on every paint, around a vertical
 * layout owned by the frame.
 */
#include "presentation/controls/theme_card.h"

#include "presentation/theme/delivery_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ThemeCard::ThemeCard(QWidget* parent)
    : QFrame(parent)
    , m_layout(new QVBoxLayout(this)) {
    setFrameShape(QFrame::NoFrame);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(8);
}

ThemeCard::~ThemeCard() = default;

void ThemeCard::paintEvent(QPaintEvent*) {
    const DeliveryTheme& theme = DeliveryTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half a pixel so the 1-pixel outline lands on whole pixels instead of being clipped
    // at the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), DeliveryTheme::cardRadius,
                         DeliveryTheme::cardRadius);
    painter.fillPath(shape, theme.color(DeliveryColorRole::surface));
    painter.setPen(QPen(theme.color(DeliveryColorRole::cardOutline), 1));
    painter.drawPath(shape);
}
