#include "ui/effects/soft_shadow_picture.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// The blur's weights, centre first: a Gaussian whose deviation grows with the reach,
// (reach + 1) / 3.3333, so that its tail has faded at the reach's end.
std::vector<double> gaussianWeights(int reach)
{
    const double deviation = std::max(0.00001, (reach + 1.0) / 3.3333);
    std::vector<double> weights(size_t(reach) + 1);
    double sum = 0;
    for (int i = 0; i <= reach; ++i) {
        weights[size_t(i)] = std::exp(-double(i * i) / (2 * deviation * deviation));
        sum += i == 0 ? weights[0] : 2 * weights[size_t(i)];
    }
    for (double &w : weights)
        w /= sum;
    return weights;
}

// Each blurred value stretched by `thickness` and stored in 8 bits.
uchar stretchedByte(double sum, double thickness)
{
    const double stretched = std::clamp(sum / 255.0 / thickness, 0.0, 1.0);
    return uchar(std::lround(stretched * 255.0));
}

// The pass along the rows of `in` (`w` × `h` pixels) into `out`; out of range counts
// as transparent. Each row is copied between transparent margins first, so that the
// sums run without a test per tap, over contiguous pixels.
void blurAcross(const std::vector<uchar> &in, std::vector<uchar> &out, int w, int h,
                const std::vector<double> &weights, double thickness)
{
    const int reach = int(weights.size()) - 1;
    std::vector<double> padded(size_t(w + 2 * reach), 0.0);
    std::vector<double> sum(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        const uchar *src = in.data() + ptrdiff_t(y) * w;
        std::copy_n(src, w, padded.begin() + reach);
        const double *centre = padded.data() + reach;
        for (int x = 0; x < w; ++x)
            sum[size_t(x)] = weights[0] * centre[x];
        for (int k = 1; k <= reach; ++k) {
            const double weight = weights[size_t(k)];
            const double *left = centre - k, *right = centre + k;
            for (int x = 0; x < w; ++x)
                sum[size_t(x)] += weight * (left[x] + right[x]);
        }
        uchar *dst = out.data() + ptrdiff_t(y) * w;
        for (int x = 0; x < w; ++x)
            dst[x] = stretchedByte(sum[size_t(x)], thickness);
    }
}

// The pass down the columns: each output row sums whole input rows, so the inner
// loops again run over contiguous pixels; rows out of range are left out.
void blurDown(const std::vector<uchar> &in, std::vector<uchar> &out, int w, int h,
              const std::vector<double> &weights, double thickness)
{
    const int reach = int(weights.size()) - 1;
    std::vector<double> sum(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        const uchar *centre = in.data() + ptrdiff_t(y) * w;
        for (int x = 0; x < w; ++x)
            sum[size_t(x)] = weights[0] * centre[x];
        for (int k = 1; k <= reach; ++k) {
            const double weight = weights[size_t(k)];
            if (y - k >= 0) {
                const uchar *above = centre - ptrdiff_t(k) * w;
                for (int x = 0; x < w; ++x)
                    sum[size_t(x)] += weight * above[x];
            }
            if (y + k < h) {
                const uchar *below = centre + ptrdiff_t(k) * w;
                for (int x = 0; x < w; ++x)
                    sum[size_t(x)] += weight * below[x];
            }
        }
        uchar *dst = out.data() + ptrdiff_t(y) * w;
        for (int x = 0; x < w; ++x)
            dst[x] = stretchedByte(sum[size_t(x)], thickness);
    }
}

} // namespace

int SoftShadowLook::marginPixels() const { return std::max(0, int(std::lround(blur * dpr))); }

QImage paintSoftShadow(const SoftShadowLook &look)
{
    const int width = int(std::lround(look.size.width() * look.dpr));
    const int height = int(std::lround(look.size.height() * look.dpr));
    if (width <= 0 || height <= 0)
        return {};
    const int margin = look.marginPixels();
    const int w = width + 2 * margin, h = height + 2 * margin;

    // The rectangle's coverage, antialiased.
    QImage coverage(w, h, QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const double r = std::min(look.cornerRadius * look.dpr, std::min(width, height) / 2.0);
        path.addRoundedRect(QRectF(margin, margin, width, height), r, r);
        painter.fillPath(path, Qt::black);
    }
    std::vector<uchar> a(size_t(w) * size_t(h)), b(a.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(coverage.constScanLine(y), w, a.data() + ptrdiff_t(y) * w);

    const std::vector<double> weights = gaussianWeights(margin);
    const double thickness = std::clamp(1 - look.spread * 0.98, 0.0, 0.98);
    blurAcross(a, b, w, h, weights, std::max(thickness, 1e-6));
    blurDown(b, a, w, h, weights, std::max(thickness, 1e-6));

    // The tint of each of the 256 coverages, premultiplied.
    const QColor c = look.color.toRgb();
    std::array<QRgb, 256> tint;
    for (int level = 0; level < 256; ++level) {
        const double f = level / 255.0 * c.alphaF();
        tint[size_t(level)] = qRgba(int(std::lround(c.red() * f)), int(std::lround(c.green() * f)),
                                    int(std::lround(c.blue() * f)), int(std::lround(255 * f)));
    }
    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        const uchar *alpha = a.data() + ptrdiff_t(y) * w;
        for (int x = 0; x < w; ++x)
            line[x] = tint[alpha[x]];
    }
    shadow.setDevicePixelRatio(look.dpr);
    return shadow;
}
