#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Paints a rounded shape filled with `fill` inside a 1-pixel border of `border` (which may be translucent:
// it is laid over the fill, as a stroke would be). Fills only: the raster engine fills a rounded shape many
// times faster than it strokes one, and lists paint dozens of them per frame.
void deliveryPaintFrame(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                        const QColor& border);
// The same with the inside filled by a gradient from `tint` laid over `fill` (top left) to `fill` (bottom
// right), in one pass.
void deliveryPaintTintedFrame(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                              const QColor& border, const QColor& tint);
