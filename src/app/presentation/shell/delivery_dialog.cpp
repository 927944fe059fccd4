/*
 * Base for dialogs drawn inside the window. It keeps the end-once state and the optional result,
 * and paints a rounded glass or solid surface. dismiss and finishWith both set m_finished before
 * emitting finished, so the signal fires at most once and the first call decides the result. The
 * navigator's overlay reads the two dismissal flags.
 */
#include "presentation/shell/delivery_dialog.h"

#include "presentation/theme/delivery_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

DeliveryDialog::DeliveryDialog(QWidget* parent)
    : QWidget(parent) {
    // The dialog paints its own rounded shape, so no background is filled behind the corners.
    setAttribute(Qt::WA_NoSystemBackground);
    setContentsMargins(20, 16, 20, 20);
}

DeliveryDialog::~DeliveryDialog() = default;

void DeliveryDialog::setSurface(Surface surface) {
    m_surface = surface;
    update();
}

void DeliveryDialog::dismiss() {
    if (m_finished)
        return;
    // Set before emitting, so a handler that calls dismiss or finishWith again returns at once.
    m_finished = true;
    Q_EMIT finished();
}

void DeliveryDialog::finishWith(std::any value) {
    if (m_finished)
        return;
    m_finished = true;
    m_result = std::move(value);
    Q_EMIT finished();
}

void DeliveryDialog::paintEvent(QPaintEvent*) {
    const DeliveryTheme& theme = DeliveryTheme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-pixel border on pixel centres, so it is not clipped at the
    // widget's edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, DeliveryTheme::glassRadius, DeliveryTheme::glassRadius);
    const QColor surface = theme.color(DeliveryColorRole::surface);
    // Glass is translucent over the backdrop with a faint border; any other surface is filled
    // opaque with the card outline.
    if (m_surface == Surface::glass) {
        painter.fillPath(path, deliveryWithOpacity(surface, DeliveryTheme::glassOpacity));
        painter.setPen(QPen(deliveryWithOpacity(theme.color(DeliveryColorRole::outlineVariant),
                                                DeliveryTheme::glassBorderOpacity),
                            1));
    } else {
        painter.fillPath(path, surface);
        painter.setPen(QPen(theme.color(DeliveryColorRole::cardOutline), 1));
    }
    painter.drawPath(path);
}

void DeliveryDialog::mousePressEvent(QMouseEvent* event) {
    // A press on the dialog's own surface is not a tap outside it.
    event->accept();
}
