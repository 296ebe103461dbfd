#include "ui/effects/soft_shadow_picture.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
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

// One pass along rows (`step` 1) or columns (`step` the row length) of `in`, `lines`
// lines of `length` pixels each; out of range counts as transparent. Each result is
// stretched by `thickness` and stored in 8 bits.
void blurPass(const std::vector<uchar> &in, std::vector<uchar> &out, int length, int lines, int lineStride,
              int step, const std::vector<double> &weights, double thickness)
{
    const int reach = int(weights.size()) - 1;
    for (int line = 0; line < lines; ++line) {
        const uchar *src = in.data() + ptrdiff_t(line) * lineStride;
        uchar *dst = out.data() + ptrdiff_t(line) * lineStride;
        for (int i = 0; i < length; ++i) {
            double sum = weights[0] * src[ptrdiff_t(i) * step];
            for (int k = 1; k <= reach; ++k) {
                if (i - k >= 0)
                    sum += weights[size_t(k)] * src[ptrdiff_t(i - k) * step];
                if (i + k < length)
                    sum += weights[size_t(k)] * src[ptrdiff_t(i + k) * step];
            }
            const double stretched = std::clamp(sum / 255.0 / thickness, 0.0, 1.0);
            dst[ptrdiff_t(i) * step] = uchar(std::lround(stretched * 255.0));
        }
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
    blurPass(a, b, w, h, w, 1, weights, std::max(thickness, 1e-6)); // across
    blurPass(b, a, h, w, 1, w, weights, std::max(thickness, 1e-6)); // down

    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    const QColor c = look.color.toRgb();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        const uchar *alpha = a.data() + ptrdiff_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const double f = alpha[x] / 255.0 * c.alphaF();
            line[x] = qRgba(int(std::lround(c.red() * f)), int(std::lround(c.green() * f)),
                            int(std::lround(c.blue() * f)), int(std::lround(255 * f)));
        }
    }
    shadow.setDevicePixelRatio(look.dpr);
    return shadow;
}
