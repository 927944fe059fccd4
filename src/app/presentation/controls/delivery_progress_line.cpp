/*
 * Draws a 4-pixel rounded track with a bar on it. The bar is filled to the clamped value when one
 * is set. With no value, a bar 40 % wide crosses the track every 1600 ms in an endless loop,
 * driven by a QVariantAnimation that writes m_phase and repaints. syncAnimation runs that
 * animation only while the line is visible and has no value.
 */
#include "presentation/controls/delivery_progress_line.h"

#include "presentation/theme/delivery_theme.h"

#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>

DeliveryProgressLine::DeliveryProgressLine(QWidget* parent)
    : QWidget(parent)
    , m_sweep(new QVariantAnimation(this)) {
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("progress"));
    m_sweep->setStartValue(0.0);
    m_sweep->setEndValue(1.0);
    m_sweep->setDuration(1600);
    m_sweep->setLoopCount(-1);
    connect(m_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_phase = value.toReal();
        update();
    });
}

DeliveryProgressLine::~DeliveryProgressLine() = default;

void DeliveryProgressLine::setValue(std::optional<qreal> value) {
    // Out-of-range amounts are pinned, so 1.3 fills the whole track and -0.2 shows none of it.
    if (value)
        value = std::clamp(*value, 0.0, 1.0);
    m_value = value;
    syncAnimation();
    update();
}

void DeliveryProgressLine::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncAnimation();
}

void DeliveryProgressLine::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    syncAnimation();
}

void DeliveryProgressLine::syncAnimation() {
    const bool run = isVisible() && !m_value;
    // A sweep that is already running is left alone rather than restarted, so repeated calls do
    // not make the bar jump back to the left.
    if (run && m_sweep->state() != QAbstractAnimation::Running)
        m_sweep->start();
    else if (!run)
        m_sweep->stop();
}

void DeliveryProgressLine::paintEvent(QPaintEvent*) {
    const DeliveryTheme& theme = DeliveryTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    const qreal radius = track.height() / 2;
    painter.setBrush(theme.color(DeliveryColorRole::primaryContainer));
    painter.drawRoundedRect(track, radius, radius);
    QRectF bar = track;
    if (m_value) {
        bar.setWidth(track.width() * *m_value);
    } else {
        // A bar 40 % wide travelling from off the left edge to off the right edge.
        const qreal width = track.width() * 0.4;
        // Example, track 100 wide: the bar is 40 wide and starts at -40 + 140 × phase. Phase 0
        // gives -40 (hidden), 0.5 gives 30 and 1 gives 100 (hidden). Intersecting with the track
        // trims the bar where it runs past either edge.
        bar = QRectF(-width + (track.width() + width) * m_phase, 0, width, track.height()).intersected(track);
    }
    painter.setBrush(theme.color(DeliveryColorRole::primary));
    painter.drawRoundedRect(bar, radius, radius);
}
