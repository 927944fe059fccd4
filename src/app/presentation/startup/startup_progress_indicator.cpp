/*
 * Draws a faint full ring in the theme's primary colour with a 100-degree arc over it. A looping
 * animation turns the arc once every 1200 ms, and each new animation value triggers a repaint.
 * showEvent starts the animation and hideEvent stops it, so isAnimating is true only while the
 * widget is shown.
 */
#include "presentation/startup/startup_progress_indicator.h"

#include "presentation/theme/delivery_theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {
// Used both as the fixed size and as the size hint.
constexpr int diameter = 36;
constexpr qreal strokeWidth = 4;
} // namespace

StartupProgressIndicator::StartupProgressIndicator(QWidget* parent)
    : QWidget(parent)
    , m_turn(new QVariantAnimation(this)) {
    setAccessibleName(QStringLiteral("Chargement"));
    setFixedSize(diameter, diameter);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1200);
    // A loop count of -1 repeats until stop is called.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize StartupProgressIndicator::sizeHint() const {
    return {diameter, diameter};
}

bool StartupProgressIndicator::isAnimating() const {
    return m_turn->state() == QAbstractAnimation::Running;
}

void StartupProgressIndicator::paintEvent(QPaintEvent*) {
    const DeliveryTheme& theme = DeliveryTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the ring's edge, so the ring is inset by half the stroke: with 36 px
    // and a stroke of 4 it spans 2..34, and the stroke reaches 0..36.
    const qreal inset = strokeWidth / 2;
    const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);

    // The track is the same colour at 15% opacity.
    QPen track(deliveryWithOpacity(theme.color(DeliveryColorRole::primary), 0.15), strokeWidth);
    painter.setPen(track);
    painter.drawEllipse(ring);

    QPen arc(theme.color(DeliveryColorRole::primary), strokeWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    // The value runs from 0 to 360. At 90 the arc starts at -1440 sixteenths (straight down) and
    // spans 1600 sixteenths.
    const qreal angle = m_turn->currentValue().toReal();
    // Qt counts angles in sixteenths of a degree, counter-clockwise: turn clockwise.
    painter.drawArc(ring, int(-angle * 16), int(100 * 16));
}

void StartupProgressIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_turn->start();
}

void StartupProgressIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_turn->stop();
}
