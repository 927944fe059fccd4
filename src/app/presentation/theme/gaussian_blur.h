#pragma once

#include <QImage>

// A Gaussian blur of `sigma` device pixels in both directions (separable, kernel radius 3σ,
// edges clamped). Used for the backdrop of modal dialogs and glass surfaces.
QImage deliveryGaussianBlur(const QImage& image, qreal sigma);
