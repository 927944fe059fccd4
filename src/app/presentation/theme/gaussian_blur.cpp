#include "presentation/theme/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Fixed-point weights summing to 1 << 16, so 8-bit channels accumulate in 32 bits.
std::vector<quint32> gaussianKernel(qreal sigma) {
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
    kernel[std::size_t(radius)] += 65536 - total; // rounding goes to the centre
    return kernel;
}

// One output pixel: the weighted sum of `taps` pixels, found `step` pixels apart from `first`.
inline quint32 weighted(const quint32* first, qsizetype step, const quint32* weights, int taps) {
    quint32 a = 0, r = 0, g = 0, b = 0;
    for (int k = 0; k < taps; ++k) {
        const quint32 pixel = first[k * step];
        const quint32 w = weights[k];
        a += (pixel >> 24) * w;
        r += ((pixel >> 16) & 0xff) * w;
        g += ((pixel >> 8) & 0xff) * w;
        b += (pixel & 0xff) * w;
    }
    constexpr quint32 half = 1u << 15;
    return ((a + half) >> 16) << 24 | ((r + half) >> 16) << 16 | ((g + half) >> 16) << 8 | ((b + half) >> 16);
}

// Horizontal then vertical pass, both writing rows in memory order. The source is padded by
// the kernel radius on every side (edges repeat the border pixel) so the loops never clamp.
QImage blur(const QImage& src, const std::vector<quint32>& kernel) {
    const int radius = int(kernel.size() / 2);
    const int taps = int(kernel.size());
    const int width = src.width();
    const int height = src.height();
    const int paddedWidth = width + 2 * radius;
    const int paddedHeight = height + 2 * radius;

    // Horizontal pass into a buffer with `radius` extra rows above and below.
    std::vector<quint32> horizontal(std::size_t(width) * std::size_t(paddedHeight));
    std::vector<quint32> row(static_cast<std::size_t>(paddedWidth));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const quint32*>(src.constScanLine(y));
        std::fill_n(row.begin(), radius, line[0]);
        std::copy_n(line, width, row.begin() + radius);
        std::fill_n(row.begin() + radius + width, radius, line[width - 1]);
        quint32* out = horizontal.data() + std::size_t(y + radius) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            out[x] = weighted(row.data() + x, 1, kernel.data(), taps);
    }
    for (int i = 0; i < radius; ++i) {
        std::copy_n(horizontal.data() + std::size_t(radius) * std::size_t(width), width,
                    horizontal.data() + std::size_t(i) * std::size_t(width));
        std::copy_n(horizontal.data() + std::size_t(radius + height - 1) * std::size_t(width), width,
                    horizontal.data() + std::size_t(radius + height + i) * std::size_t(width));
    }

    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<quint32*>(result.scanLine(y));
        const quint32* top = horizontal.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            out[x] = weighted(top + x, width, kernel.data(), taps);
    }
    return result;
}

} // namespace

QImage deliveryGaussianBlur(const QImage& image, qreal sigma) {
    if (image.isNull() || sigma <= 0)
        return image;
    // Premultiplied so translucent edges do not bleed dark fringes.
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto kernel = gaussianKernel(sigma);
    QImage result = blur(src, kernel);
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}
