/*
 * Computes the account page's background as one rectangle with a diagonal gradient. shapes hands
 * the item's state to paint, which eases the phase, gets the three ARGB colours from colours and
 * builds the rectangle. Only the easing curve is kept between calls.
 */
#include "ui/pages/mine/mine_page_backdrop.h"

#include "logic/base/color_utils.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace MinePageBackground {

namespace {

// Two pairs of ARGB colours: the gradient's first colour moves between a and b, its last between c
// and d.
struct Drift {
    quint32 a, b, c, d;
};

constexpr Drift darkDrift{0xFF1A2332, 0xFF2D1B69, 0xFF0F3460, 0xFF16213E};
constexpr Drift lightDrift{0xFFE3F2FD, 0xFFF3E5F5, 0xFFFFF3E0, 0xFFFCE4EC};

quint32 blend(quint32 from, quint32 to, double f)
{
    quint32 out = 0;
    // Goes through the four bytes one by one, alpha included, so two opaque colours blend to an
    // opaque one. For example 0x1A to 0x2D at f = 0.5 is 26 + 19 × 0.5 = 35.5, stored as 36.
    for (int shift = 0; shift < 32; shift += 8) {
        const double x = double((from >> shift) & 0xFF);
        const double y = double((to >> shift) & 0xFF);
        const long channel = std::clamp(std::lround(x + (y - x) * f), 0L, 255L);
        out |= quint32(channel) << shift;
    }
    return out;
}

double easeInOut(double t)
{
    // Built on the first call and shared afterwards, since only the progress differs between
    // calls. The segment runs from (0, 0) to (1, 1).
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

} // namespace

std::array<quint32, 3> colours(double t, bool dark)
{
    const Drift &drift = dark ? darkDrift : lightDrift;
    const double a = t * std::numbers::pi / 2;
    // As t goes from 0 to 1 the sine rises and the cosine falls, so this share grows from 0.5 to
    // 0.8 while the one below shrinks from 0.8 to 0.5.
    const double first = std::clamp(0.5 + 0.3 * std::sin(a), 0.0, 1.0);
    const double last = std::clamp(0.5 + 0.3 * std::cos(a), 0.0, 1.0);
    return {blend(drift.a, drift.b, first), ColorUtils::value(ColorUtils::Role::surface, dark),
            blend(drift.c, drift.d, last)};
}

Backdrop::Shapes paint(double phase, bool dark, double w, double h)
{
    const auto [first, middle, last] = colours(easeInOut(phase), dark);
    Backdrop::Shape rect;
    rect.kind = Backdrop::Shape::Kind::Rect;
    rect.rect = QRectF(0, 0, w, h);
    rect.paint = Backdrop::Paint::linear(QPointF(0, 0), QPointF(w, h), {{0.0, first}, {0.6, middle}, {1.0, last}});
    return {rect};
}

} // namespace MinePageBackground

Backdrop::Shapes MinePageBackdrop::shapes() const { return MinePageBackground::paint(phase(), dark(), width(), height()); }
