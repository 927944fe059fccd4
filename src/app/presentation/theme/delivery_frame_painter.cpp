/*
 * Paints rounded frames using fills only. The outer shape is filled first in the border colour
 * already blended over the fill. The inside, one pixel in, is painted on top of it, so the band
 * left visible is a 1-pixel border. The plain and tinted variants differ only in the brush given
 * for the inside.
 */
#include "presentation/theme/delivery_frame_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace {
// `top` laid over `bottom`, as one opaque-where-bottom-is colour.
QColor over(const QColor& top, const QColor& bottom) {
    // Source-over blending per channel; for example, red at alpha 0.25 over opaque white gives (1,
    // 0.75, 0.75) with alpha max(1, 0.25) = 1.
    const qreal a = top.alphaF();
    const auto mix = [a](qreal t, qreal b) { return t * a + b * (1 - a); };
    QColor blended =
        QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                         float(mix(top.blueF(), bottom.blueF())));
    blended.setAlphaF(float(std::max<qreal>(bottom.alphaF(), a)));
    return blended;
}
} // namespace

namespace {
// The border band (laid over the fill) as the outer shape, then the inside, one pixel in, in `inside`.
void paintFrame(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border,
                const QBrush& inside) {
    QPainterPath outer;
    outer.addRoundedRect(rect, radius, radius);
    painter.fillPath(outer, over(border, fill));
    // Clamped so that a radius under one pixel does not become negative.
    const qreal innerRadius = std::max<qreal>(0, radius - 1);
    QPainterPath inner;
    inner.addRoundedRect(rect.adjusted(1, 1, -1, -1), innerRadius, innerRadius);
    painter.fillPath(inner, inside);
}
} // namespace

void deliveryPaintFrame(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                        const QColor& border) {
    paintFrame(painter, rect, radius, fill, border, fill);
}

void deliveryPaintTintedFrame(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                              const QColor& border, const QColor& tint) {
    // The gradient runs along the diagonal. Its start is the tint pre-blended over the fill, so it
    // stays opaque wherever the fill is.
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, over(tint, fill));
    gradient.setColorAt(1, fill);
    paintFrame(painter, rect, radius, fill, border, gradient);
}
