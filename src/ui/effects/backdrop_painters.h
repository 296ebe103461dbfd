#pragma once

#include "ui/effects/dot_picture.h"

#include <QPointF>
#include <QRectF>
#include <QtGlobal>

#include <vector>

// The decorative layers behind the screens, as plain data: each function turns the
// layer's animation values, the size of its area and (for some) the theme into the
// list of shapes to draw, in drawing order. No state, no QtGui, so every number is
// testable without a window; the items in backdrop_items.h only draw the list.
//
// Colours are 32-bit ARGB, not premultiplied. An opacity becomes an alpha rounded to
// the nearest whole number, halves away from zero.
namespace Backdrop {

// Cyan, spring green, steel blue, light blue, blue.
inline constexpr quint32 kCyan = 0xFF00E5FF;
inline constexpr quint32 kSpringGreen = 0xFF00FFA1;
inline constexpr quint32 kSteelBlue = 0xFF4384C5;
inline constexpr quint32 kLightBlue = 0xFF4FC3F7;
inline constexpr quint32 kBlue = 0xFF2196F3;
inline constexpr quint32 kTransparent = 0x00000000;

// `opacity` (0 to 1) as an alpha byte.
int alphaOf(double opacity);
// `color` with its alpha replaced by `alpha`.
constexpr quint32 withAlpha(quint32 color, int alpha)
{
    return (color & 0x00FFFFFFu) | (quint32(alpha & 0xFF) << 24);
}
// `color` with its alpha replaced by `opacity`.
quint32 withOpacity(quint32 color, double opacity);

struct GradientStop {
    double position;
    quint32 color;
    bool operator==(const GradientStop &) const = default;
};
using Stops = std::vector<GradientStop>;

// A paint: one colour, or a gradient. Linear: along the line from `start` to `end`
// (colours constant across it). Radial: around `start`, stop 1 at `radius`. Beyond the
// last stop the end colours continue.
struct Paint {
    enum class Kind { Solid, Linear, Radial };
    Kind kind = Kind::Solid;
    quint32 color = 0;
    QPointF start;
    QPointF end;
    double radius = 0;
    Stops stops;

    static Paint solid(quint32 c) { return {Kind::Solid, c, {}, {}, 0, {}}; }
    static Paint linear(QPointF from, QPointF to, Stops s) { return {Kind::Linear, 0, from, to, 0, std::move(s)}; }
    static Paint radial(QPointF centre, double r, Stops s) { return {Kind::Radial, 0, centre, {}, r, std::move(s)}; }
    // The colour this paint gives at `p` (for a person checking a picture, and tests).
    quint32 colorAt(QPointF p) const;
};

// One thing to draw.
//  Disc: filled circle of `radius` around `centre`.
//  Ring: circle of `radius` around `centre`, stroked `width` wide (centred on it).
//  Line: from `from` to `to`, `width` wide, flat ends.
//  Rect: the rectangle `rect`, filled.
struct Shape {
    enum class Kind { Disc, Ring, Line, Rect };
    Kind kind = Kind::Disc;
    QPointF centre;
    double radius = 0;
    QPointF from;
    QPointF to;
    QRectF rect;
    double width = 0;
    Paint paint;
};
using Shapes = std::vector<Shape>;

// Whether `shapes` leave no pixel they cover translucent: filled rectangles (no soft
// edge) in opaque colours only.
bool opaque(const Shapes &shapes);

// ---- Water ripple ----
// count + 1 discs around the centre, the largest (faintest) first; t in [0, 1).
struct WaterRipplePainter {
    double t = 0;
    int count = 3;
    quint32 color = kSteelBlue;
    Shapes paint(double w, double h) const;
    bool shouldRepaint(const WaterRipplePainter &old) const { return t != old.t; }
};

// ---- Home screen, dark mode ----
// Three horizontal dashes crossing the middle 80 % of the width, twice per phase.
struct TechGridPainter {
    bool dark = true;
    double phase = 0;
    Shapes paint(double w, double h) const;
};

// Six fixed dots that breathe and twinkle; each is a dot then its halo.
struct ParticlesPainter {
    double phase = 0;
    Shapes paint(double w, double h) const;
};

// Three lights, each a ring then up to five trail rings, along a two-curve path.
struct FlowingLightPainter {
    double phase = 0;
    Shapes paint(double w, double h) const;
};

// ---- Connect button ----
// The light that sweeps across the stopped button's round face: a white band along
// the diagonal from the top left to the bottom right, at `v` (-2 to 2; on the face
// between -0.2 and 1.2), clipped to the circle inside the w × h square. Nothing while
// the band is off the face.
Shapes shimmer(double v, double w, double h);

// The diagonal gradient under the home screen's layers.
Shapes homeGradient(double w, double h);
// A picture of dots (the map over the layers) fitted into w × h keeping its
// proportions, centred, each dot in `color` at the dot's opacity.
Shapes dots(const DotPicture &picture, quint32 color, double w, double h);
// Three radial-gradient discs, two hanging over corners and moving, one breathing.
Shapes glowOrbs(double phase, double pulse, double w, double h);

// The flowing lights' path: two quadratic curves, flattened into straight segments
// and measured. Rebuilt for each frame (it depends on the size only, and costs a few
// hundred arithmetic operations).
class FlowingPath {
public:
    FlowingPath(double w, double h);
    double length() const { return _lengths.back(); }
    // The point at `distance` along the path (clamped to its ends).
    QPointF pointAt(double distance) const;

private:
    std::vector<QPointF> _points;
    std::vector<double> _lengths; // distance from the start to each point
};

// ---- Node selection screen ----
// The still diagonal gradient, dark or light.
Shapes nodeGradient(bool dark, double w, double h);

// Twenty drifting particles in the surface colour, then five blurred blobs (font
// colour in dark mode, blue in light mode). The palette's colours come in with the
// painter, so it stays a function of its values.
struct ParticlePainter {
    double phase = 0;
    bool dark = true;
    quint32 surfaceColor = 0xFF1A1F2E;
    quint32 fontColor = 0xFFE0E6ED;
    Shapes paint(double w, double h) const;
};

// The blur of the node screen's blobs (a normal blur's sigma).
inline constexpr double kBlobBlurSigma = 10.0;

} // namespace Backdrop
