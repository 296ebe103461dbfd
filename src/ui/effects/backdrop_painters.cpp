/*
 * Turns animation values and an area's size into lists of plain shapes, and works out the colour a
 * paint gives at a point. Each drawing function computes positions, radii and opacities directly
 * from its arguments or fields, so equal inputs give equal lists and no call depends on an earlier
 * one. Small builders fill in the shapes, and computed opacities pass through withOpacity to
 * become alpha bytes. List order is drawing order, so the order of the loops decides what covers
 * what. The flowing lights first flatten and measure their path, then look up points on it by
 * distance.
 */
#include "ui/effects/backdrop_painters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Backdrop {

namespace {

constexpr double pi = std::numbers::pi;

// Dart-style modulo: the result has the sign of the divisor, so a position that
// drifts below zero comes back in at the far edge.
double wrap(double value, double divisor)
{
    // fmod keeps the sign of the dividend, so wrap(-0.25, 1) first gives -0.25 and the addition
    // turns it into 0.75. The divisor must be positive.
    const double r = std::fmod(value, divisor);
    return r < 0 ? r + divisor : r;
}

Shape disc(QPointF centre, double radius, Paint paint)
{
    Shape s;
    s.kind = Shape::Kind::Disc;
    s.centre = centre;
    s.radius = radius;
    s.paint = std::move(paint);
    return s;
}

Shape ring(QPointF centre, double radius, double width, Paint paint)
{
    Shape s = disc(centre, radius, std::move(paint));
    s.kind = Shape::Kind::Ring;
    s.width = width;
    return s;
}

Shape diagonalRect(double w, double h, Stops stops)
{
    Shape s;
    s.kind = Shape::Kind::Rect;
    s.rect = QRectF(0, 0, w, h);
    // Colour follows the projection onto the diagonal, so on a 200 × 100 area the top right corner
    // sits at 0.8 and the bottom left at 0.2.
    s.paint = Paint::linear(QPointF(0, 0), QPointF(w, h), std::move(stops));
    return s;
}

// Alpha runs from 0 to 1, while the channels stay on the 0 to 255 scale, already multiplied by
// alpha: 0x80FF0000 has a of about 0.502 and r of 128.
struct Premultiplied {
    double a, r, g, b;
};

Premultiplied premultiply(quint32 c)
{
    const double a = double(c >> 24) / 255.0;
    return {a, a * ((c >> 16) & 0xFF), a * ((c >> 8) & 0xFF), a * (c & 0xFF)};
}

quint32 unpremultiply(const Premultiplied &p)
{
    // With no alpha the original channels can't be recovered, and dividing by it would fail, so
    // the result is transparent black.
    if (p.a <= 0)
        return 0;
    auto channel = [&](double v) { return quint32(std::clamp(std::lround(v / p.a), 0L, 255L)); };
    return (quint32(std::clamp(std::lround(p.a * 255.0), 0L, 255L)) << 24) | (channel(p.r) << 16)
           | (channel(p.g) << 8) | channel(p.b);
}

// Normal cumulative distribution: the coverage, at signed distance d outside the
// edge, of a straight edge blurred with sigma.
double blurredEdge(double d, double sigma)
{
    // Falls as d grows: about 0.977 at -2 sigma, 0.5 on the edge itself and 0.023 at +2 sigma.
    // Sigma must be above zero.
    return 0.5 * std::erfc(d / (sigma * std::numbers::sqrt2));
}

} // namespace

int alphaOf(double opacity)
{
    // Opacities outside 0 to 1 are clamped rather than wrapping into another alpha: 0.5 gives 128,
    // 1.2 gives 255.
    return int(std::clamp(std::lround(opacity * 255.0), 0L, 255L));
}

quint32 withOpacity(quint32 color, double opacity)
{
    return withAlpha(color, alphaOf(opacity));
}

quint32 Paint::colorAt(QPointF p) const
{
    if (kind == Kind::Solid)
        return color;
    double s = 0;
    if (kind == Kind::Linear) {
        const QPointF axis = end - start;
        const double len2 = QPointF::dotProduct(axis, axis);
        // The fraction of the axis covered by the projection of p. An axis without length gives 0,
        // hence the first stop's colour, instead of a division by zero.
        s = len2 > 0 ? QPointF::dotProduct(p - start, axis) / len2 : 0;
    } else {
        const QPointF d = p - start;
        s = radius > 0 ? std::hypot(d.x(), d.y()) / radius : 0;
    }
    if (stops.empty())
        return 0;
    // These two early returns leave s strictly between the first and last positions, so the loop
    // has a pair of stops to blend. The stops must be in ascending order.
    if (s <= stops.front().position)
        return stops.front().color;
    if (s >= stops.back().position)
        return stops.back().color;
    // Colours blend premultiplied, as the scene graph blends vertex colours.
    for (size_t i = 1; i < stops.size(); ++i) {
        // Moves on to the first stop at or beyond s. With stops at 0, 0.5 and 1, s = 0.6 stops at
        // i = 2 with f = 0.2.
        if (s > stops[i].position)
            continue;
        const double span = stops[i].position - stops[i - 1].position;
        const double f = span > 0 ? (s - stops[i - 1].position) / span : 1;
        // Halfway from transparent black to opaque cyan 0xFF00E5FF this gives 0x8000E5FF: the
        // black end has no weight, so it doesn't darken the hue.
        const Premultiplied a = premultiply(stops[i - 1].color);
        const Premultiplied b = premultiply(stops[i].color);
        return unpremultiply({a.a + (b.a - a.a) * f, a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f,
                              a.b + (b.b - a.b) * f});
    }
    return stops.back().color;
}

// ---- Water ripple ----

Shapes WaterRipplePainter::paint(double w, double h) const
{
    const QPointF c(w / 2, h / 2);
    const double R = std::min(w / 2, h / 2);
    Shapes out;
    out.reserve(size_t(count + 1));
    // Counting down puts the smaller, stronger discs over the larger ones.
    for (int n = count; n >= 0; --n) {
        // With count 3 and t = 0.5, e is 0.875, 0.625, 0.375 and 0.125. As t nears 1 each disc
        // reaches the size and opacity its outer neighbour had at t = 0, so restarting t shows no
        // jump.
        const double e = (n + t) / (count + 1);
        out.push_back(disc(c, e * R, Paint::solid(withOpacity(color, 1 - e))));
    }
    return out;
}

// ---- Home screen ----

bool opaque(const Shapes &shapes)
{
    const auto solid = [](quint32 c) { return (c >> 24) == 0xFF; };
    // all_of is true for an empty list, hence the separate check: no shapes cover nothing.
    return !shapes.empty() && std::all_of(shapes.begin(), shapes.end(), [&](const Shape &s) {
        if (s.kind != Shape::Kind::Rect)
            return false;
        if (s.paint.kind == Paint::Kind::Solid)
            return solid(s.paint.color);
        // A blend of opaque stops is opaque too, so checking the stops is enough. A gradient
        // without stops paints 0, which is transparent.
        return !s.paint.stops.empty()
               && std::all_of(s.paint.stops.begin(), s.paint.stops.end(), [&](const GradientStop &stop) { return solid(stop.color); });
    });
}

Shapes shimmer(double v, double w, double h)
{
    // At these limits the band's outer edge, 0.2 from its middle, just touches an end of the
    // diagonal. The size check also rules out an empty face.
    if (v <= -0.2 || v >= 1.2 || w <= 0 || h <= 0)
        return {};
    // The band's stops as positions along the diagonal, kept within the face's span.
    auto at = [v](double offset) { return std::clamp(v + offset, 0.0, 1.0); };
    // White with zero alpha: withOpacity keeps the colour bits and sets only the alpha.
    const quint32 white = 0x00FFFFFF;
    Shape s;
    s.kind = Shape::Kind::Disc;
    s.centre = QPointF(w / 2, h / 2);
    s.radius = std::min(w, h) / 2;
    // The gradient spans the whole rectangle, not the circle: on a square the circle covers only
    // about 0.146 to 0.854 of the diagonal.
    s.paint = Paint::linear({0, 0}, {w, h},
                            {{0, kTransparent}, {at(-0.3), kTransparent}, {at(-0.2), white},
                             {at(-0.1), withOpacity(white, 0.3)}, {at(0), withOpacity(white, 0.6)},
                             {at(0.1), withOpacity(white, 0.3)}, {at(0.2), white}, {at(0.3), kTransparent},
                             {1, kTransparent}});
    return {s};
}

Shapes homeGradient(double w, double h)
{
    // Each stop has full alpha, so opaque() holds for this list; a translucent stop would change
    // that.
    return {diagonalRect(w, h, {{0, 0xFF0A0E1A}, {0.3, 0xFF1A2332}, {0.7, 0xFF0D1421}, {1, 0xFF1E2A3A}})};
}

Shapes dots(const DotPicture &picture, quint32 color, double w, double h)
{
    // Also keeps the divisions by the picture's size below away from zero.
    if (picture.isEmpty() || w <= 0 || h <= 0)
        return {};
    // The tighter side sets the scale and the other is centred: a 100 × 50 picture in 300 × 300
    // gets scale 3 and offset (0, 75).
    const double scale = std::min(w / picture.size.width(), h / picture.size.height());
    const QPointF offset((w - scale * picture.size.width()) / 2, (h - scale * picture.size.height()) / 2);
    const double alpha = (color >> 24) / 255.0;
    Shapes out;
    out.reserve(picture.dots.size());
    for (const DotPicture::Dot &dot : picture.dots) {
        Shape s;
        s.kind = Shape::Kind::Disc;
        s.centre = offset + scale * dot.centre;
        s.radius = scale * dot.radius;
        // The tint's own alpha multiplies the dot's opacity: alpha 128 with opacity 0.5 gives 64.
        s.paint = Paint::solid(withOpacity(color, alpha * dot.opacity));
        out.push_back(std::move(s));
    }
    return out;
}

Shapes TechGridPainter::paint(double w, double h) const
{
    const quint32 color = dark ? kCyan : kSteelBlue;
    Shapes out;
    out.reserve(3);
    for (int i = 0; i < 3; ++i) {
        // The dashes run 0.3 of a crossing apart. For i = 1 and phase 0.4, 0.3 + 0.8 wraps to 0.1,
        // which puts the dash's middle at 0.18 w.
        const double p = wrap(0.3 * i + 2 * phase, 1.0);
        const double x = 0.1 * w + p * 0.8 * w;
        const double y = (0.5 + 0.1 * i) * h;
        Shape s;
        s.kind = Shape::Kind::Line;
        s.from = QPointF(x - 50, y);
        s.to = QPointF(x + 50, y);
        s.width = 1;
        s.paint = Paint::linear(s.from, s.to, {{0, kTransparent}, {0.5, color}, {1, kTransparent}});
        out.push_back(std::move(s));
    }
    return out;
}

Shapes ParticlesPainter::paint(double w, double h) const
{
    static constexpr struct {
        double x, y, radius;
        quint32 color;
    } dots[] = {
        {0.2, 0.3, 2.0, kCyan}, {0.7, 0.2, 1.5, kSpringGreen}, {0.1, 0.7, 1.8, kCyan},
        {0.9, 0.6, 1.2, kSpringGreen}, {0.5, 0.8, 2.2, kCyan}, {0.3, 0.1, 1.6, kSpringGreen},
    };
    const double e = 2 * pi * phase;
    const double s = std::sin(e);
    Shapes out;
    out.reserve(std::size(dots) * 2);
    for (const auto &dot : dots) {
        // The dot's position in points enters the angle, so the dots twinkle out of step.
        const double o = 0.3 + 0.2 * std::sin(e + dot.x * w);
        // Radii swing between 0.7 and 1.3 times their base, in step for all the dots, unlike the
        // opacity, which ranges from 0.1 to 0.5.
        const double r = dot.radius * (1 + 0.3 * s);
        const QPointF c(dot.x * w, dot.y * h);
        out.push_back(disc(c, r, Paint::solid(withOpacity(dot.color, o))));
        out.push_back(disc(c, 2 * r, Paint::solid(withOpacity(dot.color, 0.3 * o))));
    }
    return out;
}

FlowingPath::FlowingPath(double w, double h)
{
    // Segments per curve: the flattened length is within 0.01 % of the true one.
    constexpr int segments = 48;
    // Start, control and end point of each curve. Both have the direction (0.2 w, -80) at the
    // shared middle point, so they join without a kink; moving one control point alone would break
    // that.
    const QPointF curves[2][3] = {
        {{0.1 * w, h / 2 - 50}, {0.3 * w, h / 2 + 80}, {0.5 * w, h / 2}},
        {{0.5 * w, h / 2}, {0.7 * w, h / 2 - 80}, {0.9 * w, h / 2 + 50}},
    };
    _points.reserve(2 * segments + 1);
    _lengths.reserve(2 * segments + 1);
    _points.push_back(curves[0][0]);
    _lengths.push_back(0);
    for (const auto &q : curves) {
        // Starts at 1 because the curve's first point is already in the list, as the path's start
        // or the previous curve's end.
        for (int k = 1; k <= segments; ++k) {
            const double u = double(k) / segments;
            const double v = 1 - u;
            const QPointF p = v * v * q[0] + 2 * v * u * q[1] + u * u * q[2];
            const QPointF d = p - _points.back();
            // Pushed together with the point, so one index serves both vectors; pointAt relies on
            // this.
            _lengths.push_back(_lengths.back() + std::hypot(d.x(), d.y()));
            _points.push_back(p);
        }
    }
}

QPointF FlowingPath::pointAt(double distance) const
{
    if (distance <= 0)
        return _points.front();
    if (distance >= _lengths.back())
        return _points.back();
    // The checks above guarantee a hit past the first entry, so i - 1 is valid. With lengths 0, 10
    // and 25, distance 15 gives i = 2 and f = 1/3.
    const auto it = std::upper_bound(_lengths.begin(), _lengths.end(), distance);
    const size_t i = size_t(it - _lengths.begin());
    const double span = _lengths[i] - _lengths[i - 1];
    const double f = span > 0 ? (distance - _lengths[i - 1]) / span : 0;
    return _points[i - 1] + f * (_points[i] - _points[i - 1]);
}

Shapes FlowingLightPainter::paint(double w, double h) const
{
    const FlowingPath path(w, h);
    const double L = path.length();
    const double a = wrap(phase, 1.0);
    Shapes out;
    out.reserve(18);
    for (int i = 0; i < 3; ++i) {
        const double q = wrap(0.3 * i + a, 1.0);
        const double along = q * L;
        const QPointF P = path.pointAt(along);
        // The radius swings between 5 and 11, twice per unit of phase. The gradient reaches to 20,
        // so the stroke shows only its middle part.
        out.push_back(ring(P, 8 + 3 * std::sin(4 * pi * phase), 2,
                           Paint::radial(P, 20, {{0, withAlpha(kCyan, 102)}, {0.5, withAlpha(kCyan, 51)}, {1, kTransparent}})));
        for (int j = 1; j <= 5; ++j) {
            const double back = along - 10 * j;
            // pointAt would clamp these to the start and pile the rings up there.
            if (back < 0)
                continue; // before the path's start
            out.push_back(ring(path.pointAt(back), (8 - j) * 0.8, 1, Paint::solid(withOpacity(kCyan, 0.3 / j))));
        }
    }
    return out;
}

Shapes glowOrbs(double phase, double pulse, double w, double h)
{
    // Pulse scales the opacity here and the diameters below, so an orb brightens as it grows.
    auto orb = [pulse](QPointF centre, double diameter, quint32 color, double k1, double k2) {
        const double r = diameter / 2;
        return disc(centre, r,
                    Paint::radial(centre, r, {{0, withOpacity(color, k1 * pulse)}, {0.5, withOpacity(color, k2 * pulse)}, {1, kTransparent}}));
    };
    const double t = phase;
    const double dA = 300 * pulse;
    // Offsets of the orb's bounding box, negative when it hangs outside. At t = 0 and pulse 1 they
    // are -100 and -85, so the centre is at (w - 65, 50).
    const double topA = 20 * std::sin(2 * pi * t) - 100;
    const double rightA = 15 * std::cos(2 * pi * t) - 100; // from the page's right edge
    const double dB = 150 * pulse;
    const double leftB = 20 * std::sin(1.5 * pi * t) - 50;
    const double bottomB = 25 * std::cos(1.5 * pi * t) - 50; // from the page's bottom edge
    // This orb's box keeps its top left corner at (0.3 w, 0.4 h), so its centre shifts right and
    // down as it grows.
    const double dC = 200 * pulse;
    return {
        orb(QPointF(w - rightA - dA / 2, topA + dA / 2), dA, kCyan, 0.15, 0.08),
        orb(QPointF(leftB + dB / 2, h - bottomB - dB / 2), dB, kSpringGreen, 0.12, 0.06),
        orb(QPointF(0.3 * w + dC / 2, 0.4 * h + dC / 2), dC, kLightBlue, 0.1, 0.05),
    };
}

// ---- Node selection screen ----

Shapes nodeGradient(bool dark, double w, double h)
{
    if (dark)
        return {diagonalRect(w, h, {{0, 0xFF1A1A2E}, {0.25, 0xFF16213E}, {0.5, 0xFF0F3460}, {0.75, 0xFF533A71}, {1, 0xFF6A4C93}})};
    return {diagonalRect(w, h, {{0, 0xFFFFFFFF}, {0.25, 0xFFE3F2FD}, {0.5, 0xFFF3E5F5}, {0.75, 0xFFFFF3E0}, {1, 0xFFFCE4EC}})};
}

Shapes ParticlePainter::paint(double w, double h) const
{
    const double a = phase;
    const double b = pi * a;
    Shapes out;
    out.reserve(25);
    const quint32 particle = withOpacity(surfaceColor, 0.8);
    for (int i = 0; i < 20; ++i) {
        // Particles start w / 20 apart and move 100 units per unit of phase. With w = 400, i = 19
        // and a = 0.5, 430 wraps to 30.
        const double x = wrap(i / 20.0 * w + 100 * a, w);
        // Three rows at 0, h / 3 and 2h / 3, each swaying by 0.1 h; the top row dips below zero
        // and reappears at the bottom.
        const double y = wrap(0.1 * h * std::sin(2 * b + i) + (i % 3) * h / 3, h);
        out.push_back(disc(QPointF(x, y), 2 + std::sin(i + 4 * b), Paint::solid(particle)));
    }
    // The blur is approximated, not computed: each blob is a disc reaching 2 sigma past
    // its edge, whose radial alpha follows a blurred straight edge (the normal CDF)
    // sampled at five points. Exact for large blobs; small ones come out a little
    // stronger in the middle than a true blur would make them.
    const quint32 color = dark ? fontColor : kBlue;
    const double opacity = dark ? 0.05 : 0.1;
    const double sigma = kBlobBlurSigma;
    for (int i = 0; i < 5; ++i) {
        const QPointF c((0.2 + 0.2 * i) * w, 0.3 * h + 50 * std::sin(i + 2 * b));
        const double r = 20 + 10 * std::cos(i + 2 * b);
        const double outer = r + 2 * sigma;
        Stops stops;
        for (double d : {r - 2 * sigma, r - sigma, r, r + sigma, outer}) {
            // Distances from the centre can't be negative. With r = 10 the five become 0, 0, 10,
            // 20 and 30, and the alpha is taken at the clamped distance.
            const double at = std::max(d, 0.0);
            stops.push_back({at / outer, withOpacity(color, opacity * blurredEdge(at - r, sigma))});
        }
        // The curve still gives about 0.023 here; ending at zero avoids a visible rim. The colour
        // bits stay.
        stops.back().color = withAlpha(color, 0);
        // Blobs with r above 20 have a flat middle: r = 30 puts the first stop at 0.2.
        if (stops.front().position > 0)
            stops.insert(stops.begin(), {0, stops.front().color});
        // Two stops at 0 when the blob is smaller than 2 sigma: keep one.
        stops.erase(std::unique(stops.begin(), stops.end(),
                                [](const GradientStop &x, const GradientStop &y) { return x.position == y.position; }),
                    stops.end());
        out.push_back(disc(c, outer, Paint::radial(c, outer, std::move(stops))));
    }
    return out;
}

} // namespace Backdrop
