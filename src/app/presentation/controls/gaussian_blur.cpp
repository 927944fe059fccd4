/*
 * Blurs an image with a separable Gaussian: one kernel in 16.16 fixed point, applied in two
 * passes. Each pass blurs along rows and writes the result transposed, so the second pass blurs
 * the original columns and restores the orientation.
 */
#include "presentation/controls/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Fixed-point weights summing to 1 << 16.
std::vector<quint32> gaussianKernel(qreal sigma) {
    // The kernel reaches three sigmas, and at least one pixel: sigma 2 gives radius 6 and 13 taps.
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<double> weights(std::size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-(i * i) / (2 * sigma * sigma));
        weights[std::size_t(i + radius)] = w;
        sum += w;
    }
    std::vector<quint32> kernel(weights.size());
    quint32 total = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        kernel[i] = quint32(std::lround(weights[i] / sum * 65536.0));
        total += kernel[i];
    }
    // Putting the rounding remainder on the centre tap makes the weights sum to exactly 65536, so
    // flat areas keep their value. The unsigned subtraction also works when the rounding overshot.
    kernel[std::size_t(radius)] += 65536 - total; // rounding goes to the centre
    return kernel;
}

// One pass along rows of `src` into the columns of `dst` (transposed), so calling it twice
// blurs both directions with the same cache-friendly inner loop.
void blurRowsTransposed(const QImage& src, QImage& dst, const std::vector<quint32>& kernel) {
    const int radius = int(kernel.size() / 2);
    const int width = src.width();
    const int height = src.height();
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            quint64 a = 0, r = 0, g = 0, b = 0;
            for (int k = -radius; k <= radius; ++k) {
                // Samples beyond either end repeat the edge pixel.
                const QRgb p = line[std::clamp(x + k, 0, width - 1)];
                const quint32 w = kernel[std::size_t(k + radius)];
                a += quint64(qAlpha(p)) * w;
                r += quint64(qRed(p)) * w;
                g += quint64(qGreen(p)) * w;
                b += quint64(qBlue(p)) * w;
            }
            auto* out = reinterpret_cast<QRgb*>(dst.scanLine(x));
            // Adding 32768 before the 16-bit shift rounds to nearest. Writing pixel (x, y) to row
            // x, column y is why dst must be height wide and width high.
            out[y] = qRgba(int((r + 32768) >> 16), int((g + 32768) >> 16), int((b + 32768) >> 16),
                           int((a + 32768) >> 16));
        }
    }
}

} // namespace

QImage deliveryGaussianBlur(const QImage& image, qreal sigma) {
    // A null image or a non-positive sigma comes back as given, with no format conversion.
    if (image.isNull() || sigma <= 0)
        return image;
    // Premultiplied so translucent edges do not bleed dark fringes.
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto kernel = gaussianKernel(sigma);
    QImage transposed(src.height(), src.width(), QImage::Format_ARGB32_Premultiplied);
    blurRowsTransposed(src, transposed, kernel);
    QImage result(src.width(), src.height(), QImage::Format_ARGB32_Premultiplied);
    blurRowsTransposed(transposed, result, kernel);
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}
