// The backdrop layers' geometry: what each painter asks to draw for given animation
// values, size and theme. No window.
#include "ui/effects/backdrop_painters.h"

#include <QTest>

#include <cmath>
#include <numbers>

using namespace Backdrop;

// Checks what the backdrop painters return as plain lists of shapes: centres, radii, line widths,
// colours and gradient stops, against figures held in tables or worked out again in the tests. A
// painter is built from its animation values and asked to paint a given width and height, so the
// tests need neither a window nor a clock. Shapes are found by their place in the list, which
// makes drawing order part of what is tested. The flowing lights are first regrouped by lightsOf,
// and their path is measured a second way by referencePathLength. The metatype declarations let
// stops, shapes and dots serve as table columns.
Q_DECLARE_METATYPE(Backdrop::Stops)
Q_DECLARE_METATYPE(Backdrop::Shapes)
Q_DECLARE_METATYPE(std::vector<DotPicture::Dot>)

namespace {

using Kind = Shape::Kind;

// Colours are 0xAARRGGBB, so the top byte is the alpha: 0x80FFFFFF gives 128. The result is an int
// because QCOMPARE wants both sides of one type, and the tables hold ints.
int alpha(quint32 c)
{
    return int(c >> 24);
}

// Each coordinate is compared on its own, so the tolerance is a square around the point, not a
// circle. The default leaves room for rounding only; points found by walking a measured path are
// given 1e-6 instead.
bool near(QPointF a, QPointF b, double tolerance = 1e-9)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

// The flowing path's length by Simpson's rule over each quadratic curve's speed, with
// far more samples than the painter's flattening.
double referencePathLength(double w, double h)
{
    // Start, control and end point of each curve, written out here instead of asked of
    // FlowingPath, so that the two can disagree. For 550 × 750 the first runs from (55, 325) by
    // way of (165, 455) to (275, 375).
    const QPointF curves[2][3] = {
        {{0.1 * w, h / 2 - 50}, {0.3 * w, h / 2 + 80}, {0.5 * w, h / 2}},
        {{0.5 * w, h / 2}, {0.7 * w, h / 2 - 80}, {0.9 * w, h / 2 + 50}},
    };
    double total = 0;
    // Must stay even: Simpson's rule takes the intervals in pairs.
    const int n = 20000;
    for (const auto &q : curves) {
        auto speed = [&](double u) {
            // The derivative of a quadratic Bézier curve at u; its length is the speed, and the
            // speed summed over u from 0 to 1 is the arc length.
            const QPointF d = 2 * (1 - u) * (q[1] - q[0]) + 2 * u * (q[2] - q[1]);
            return std::hypot(d.x(), d.y());
        };
        // Both ends weigh 1, odd samples 4 and even ones 2, so the loop runs from 1 to n - 1 and
        // leaves the ends out.
        double sum = speed(0) + speed(1);
        for (int k = 1; k < n; ++k)
            sum += (k % 2 ? 4 : 2) * speed(double(k) / n);
        // A third of the step, which is 1 / n because u runs from 0 to 1.
        total += sum / (3.0 * n);
    }
    return total;
}

// The flowing lights split into each light and its trail rings.
struct Light {
    // The light itself, known by its line width of 2.
    Shape ring;
    // In drawing order, nearest the light first: trail[j - 1] is the ring 10 × j behind it.
    std::vector<Shape> trail;
};
// Relies on the drawing order: a ring of width 2 opens a new light and the shapes after it are its
// trail. The first shape must therefore be such a ring, since back() needs a light to be there
// already.
std::vector<Light> lightsOf(const Shapes &shapes)
{
    std::vector<Light> lights;
    for (const Shape &s : shapes) {
        if (s.width == 2)
            lights.push_back({s, {}});
        else
            lights.back().trail.push_back(s);
    }
    return lights;
}

} // namespace

// QTest pairs a test with the slot of the same name ending in _data, runs that first to fill the
// table, then runs the test once for each row. The two must keep matching names, and QFETCH must
// use the column's exact name and type.
class BackdropPaintersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rippleDiscsGrowAndFade_data();
    void rippleDiscsGrowAndFade();
    void rippleRedrawsOnlyWhenTMoves();
    void scanDashes_data();
    void scanDashes();
    void twinklingDots_data();
    void twinklingDots();
    void flowingPathIsMeasured_data();
    void flowingPathIsMeasured();
    void trailsSkipPointsBeforeTheStart_data();
    void trailsSkipPointsBeforeTheStart();
    void lightRingBreathesWithItsGradient();
    void glowOrbs_data();
    void glowOrbs();
    void particlesDriftAndWrap_data();
    void particlesDriftAndWrap();
    void blobsFollowTheTheme_data();
    void blobsFollowTheTheme();
    void gradients_data();
    void gradients();
    void onlyStillGradientsAreOpaque_data();
    void onlyStillGradientsAreOpaque();
    void dotPictureIsRead_data();
    void dotPictureIsRead();
    void dotsFitTheirArea();
};

void BackdropPaintersTest::rippleDiscsGrowAndFade_data()
{
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<QList<double>>("radii"); // as fractions of R, in drawing order
    QTest::addColumn<QList<int>>("alphas");
    // With a count of 3 the fractions are (3 - k + t) / 4, largest disc first so that the smaller
    // ones are drawn over it. The alpha is 255 × (1 - fraction): 0.75 leaves 63.75, rounded to 64,
    // and the disc of radius 0 is fully opaque.
    QTest::newRow("start, square") << 0.0 << 200.0 << 200.0 << QList<double>{0.75, 0.5, 0.25, 0} << QList<int>{64, 128, 191, 255};
    // The height is the shorter side here, so R is 60 and the radii are 45, 30, 15 and 0.
    QTest::newRow("start, wide") << 0.0 << 300.0 << 120.0 << QList<double>{0.75, 0.5, 0.25, 0} << QList<int>{64, 128, 191, 255};
    QTest::newRow("half way, tall") << 0.5 << 90.0 << 160.0 << QList<double>{0.875, 0.625, 0.375, 0.125} << QList<int>{32, 96, 159, 223};
}

void BackdropPaintersTest::rippleDiscsGrowAndFade()
{
    QFETCH(double, t);
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(QList<double>, radii);
    QFETCH(QList<int>, alphas);
    const Shapes shapes = WaterRipplePainter{t, 3, kSteelBlue}.paint(w, h);
    QCOMPARE(int(shapes.size()), 4); // count + 1
    // Half the shorter side, so a disc at fraction 1 just touches the nearer edges.
    const double R = std::min(w, h) / 2;
    for (int k = 0; k < 4; ++k) {
        const Shape &s = shapes[size_t(k)];
        QCOMPARE(s.kind, Kind::Disc);
        QCOMPARE(s.centre, QPointF(w / 2, h / 2));
        // QCOMPARE allows doubles a relative difference only, so where the table says 0 the radius
        // must be exactly 0.
        QCOMPARE(s.radius, radii[k] * R);
        QCOMPARE(s.paint.kind, Paint::Kind::Solid);
        QCOMPARE(alpha(s.paint.color), alphas[k]);
        // The mask drops the alpha, checked just above, and leaves red, green and blue, which must
        // not change as the disc fades.
        QCOMPARE(s.paint.color & 0xFFFFFFu, kSteelBlue & 0xFFFFFFu);
    }
}

void BackdropPaintersTest::rippleRedrawsOnlyWhenTMoves()
{
    // Only t is given, so the other values are the same defaults on both sides and t alone can
    // decide the answer.
    const WaterRipplePainter before{0.25};
    QVERIFY(!WaterRipplePainter{0.25}.shouldRepaint(before));
    QVERIFY(WaterRipplePainter{0.26}.shouldRepaint(before));
}

void BackdropPaintersTest::scanDashes_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<double>("phase");
    QTest::addColumn<QList<double>>("centres"); // as fractions of w
    QTest::addColumn<uint>("color");
    // The rows fit 0.1 + 0.8 × the fractional part of (2 × phase + 0.3 × i): the dashes run
    // between 0.1 and 0.9 of the width, 0.24 apart. At a quarter the third has 0.5 + 0.6 = 1.1,
    // which wraps to 0.1 and lands at 0.18.
    QTest::newRow("dark, phase 0") << true << 0.0 << QList<double>{0.1, 0.34, 0.58} << uint(0xFF00E5FF);
    QTest::newRow("light, phase 0") << false << 0.0 << QList<double>{0.1, 0.34, 0.58} << uint(0xFF4384C5);
    // 2 × 0.25 puts the first at the middle; the third has wrapped round.
    QTest::newRow("dark, a quarter") << true << 0.25 << QList<double>{0.5, 0.74, 0.18} << uint(0xFF00E5FF);
}

void BackdropPaintersTest::scanDashes()
{
    QFETCH(bool, dark);
    QFETCH(double, phase);
    QFETCH(QList<double>, centres);
    QFETCH(uint, color);
    const double w = 550, h = 750;
    const Shapes shapes = TechGridPainter{dark, phase}.paint(w, h);
    QCOMPARE(int(shapes.size()), 3); // dashes only: no grid lines
    const double rows[] = {0.5, 0.6, 0.7};
    for (int i = 0; i < 3; ++i) {
        const Shape &s = shapes[size_t(i)];
        const QPointF c(centres[i] * w, rows[i] * h);
        QCOMPARE(s.kind, Kind::Line);
        QCOMPARE(s.width, 1.0);
        // A dash is 100 long whatever the page's width, 50 to each side of its centre.
        QVERIFY(near(s.from, c - QPointF(50, 0), 1e-9));
        QVERIFY(near(s.to, c + QPointF(50, 0), 1e-9));
        QCOMPARE(s.paint.kind, Paint::Kind::Linear);
        // The gradient spans the dash itself, not the page, so the fade travels along with it.
        QVERIFY(near(s.paint.start, s.from) && near(s.paint.end, s.to));
        QCOMPARE(s.paint.stops, (Stops{{0, kTransparent}, {0.5, color}, {1, kTransparent}}));
        QCOMPARE(s.paint.colorAt(c), quint32(color)); // full colour in the middle, fading out
        // 25 right of the centre is three quarters along the gradient, half way between the full
        // colour and transparent: 255 / 2 = 127.5, rounded to 128.
        QCOMPARE(alpha(s.paint.colorAt(c + QPointF(25, 0))), 128);
    }
}

void BackdropPaintersTest::twinklingDots_data()
{
    // Expected figures worked out separately from the formulas: o = 0.3 + 0.2 sin(2πt +
    // x·w), r = radius (1 + 0.3 sin 2πt), halo 2r at 0.3 o.
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("w");
    QTest::addColumn<QList<int>>("alphas");
    QTest::addColumn<QList<int>>("haloAlphas");
    QTest::addColumn<QList<double>>("radii");
    // The first dot, worked through: x·w = 0.2 × 550 = 110 and sin(π/2 + 110) is about -0.999, so
    // o is about 0.1 and the alpha 25.6, rounded to 26. Its halo has 0.3 of that, 7.7, rounded to
    // 8. At this phase the radii are at their largest, 1.3 times the base: 2 becomes 2.6.
    QTest::newRow("0.25, 550 wide") << 0.25 << 550.0 << QList<int>{26, 69, 78, 87, 82, 73} << QList<int>{8, 21, 23, 26, 25, 22}
                                    << QList<double>{2.6, 1.95, 2.34, 1.56, 2.86, 2.08};
    // sin(1.2π) is about -0.588, so the radii shrink to 0.8237 of their base, 2 becoming 1.647329.
    // They are given to six decimals, hence the 1e-6 allowed in the test.
    QTest::newRow("0.6, 300 wide") << 0.6 << 300.0 << QList<int>{118, 84, 113, 54, 85, 53} << QList<int>{35, 25, 34, 16, 26, 16}
                                   << QList<double>{1.647329, 1.235497, 1.482596, 0.988397, 1.812062, 1.317863};
}

void BackdropPaintersTest::twinklingDots()
{
    QFETCH(double, phase);
    QFETCH(double, w);
    QFETCH(QList<int>, alphas);
    QFETCH(QList<int>, haloAlphas);
    QFETCH(QList<double>, radii);
    const double h = 400;
    // Places as fractions of the width and height, in drawing order; the base radii and the
    // colours follow the same order.
    const QPointF at[] = {{0.2, 0.3}, {0.7, 0.2}, {0.1, 0.7}, {0.9, 0.6}, {0.5, 0.8}, {0.3, 0.1}};
    const quint32 colors[] = {kCyan, kSpringGreen, kCyan, kSpringGreen, kCyan, kSpringGreen};
    const Shapes shapes = ParticlesPainter{phase}.paint(w, h);
    QCOMPARE(int(shapes.size()), 12);
    for (int i = 0; i < 6; ++i) {
        // Each dot is followed at once by its halo, so dot i is shape 2i and its halo 2i + 1,
        // twelve shapes for six dots.
        const Shape &dot = shapes[size_t(2 * i)];
        const Shape &halo = shapes[size_t(2 * i + 1)];
        const QPointF c(at[i].x() * w, at[i].y() * h);
        QVERIFY(near(dot.centre, c) && near(halo.centre, c));
        QVERIFY2(std::abs(dot.radius - radii[i]) < 1e-6, qPrintable(QString::number(dot.radius)));
        QVERIFY(std::abs(halo.radius - 2 * radii[i]) < 1e-6);
        QCOMPARE(dot.paint.color, withAlpha(colors[i], alphas[i]));
        QCOMPARE(halo.paint.color, withAlpha(colors[i], haloAlphas[i]));
    }
}

void BackdropPaintersTest::flowingPathIsMeasured_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::newRow("window") << 550.0 << 750.0;
    // Not merely a smaller copy of the row above: the path's offsets of 50 and 80 do not scale
    // with the page, so the curves bend more sharply here.
    QTest::newRow("small") << 200.0 << 150.0;
}

void BackdropPaintersTest::flowingPathIsMeasured()
{
    QFETCH(double, w);
    QFETCH(double, h);
    const FlowingPath path(w, h);
    const double reference = referencePathLength(w, h);
    // The painter measures straight pieces, which come out slightly shorter than the curve. The
    // difference allowed is relative: 0.05 on a length of 500.
    QVERIFY2(std::abs(path.length() - reference) < 1e-4 * reference,
             qPrintable(QStringLiteral("%1 vs %2").arg(path.length()).arg(reference)));
    QVERIFY(near(path.pointAt(0), QPointF(0.1 * w, h / 2 - 50)));
    QVERIFY(near(path.pointAt(path.length()), QPointF(0.9 * w, h / 2 + 50)));
    // The second curve is the first turned half a turn about the middle: half the
    // length is exactly where they meet.
    QVERIFY(near(path.pointAt(path.length() / 2), QPointF(0.5 * w, h / 2), 1e-6));
    // A point 10 along is 10 away from the start (the path barely bends there).
    const QPointF d = path.pointAt(10) - path.pointAt(0);
    // The straight distance can only be equal to or less than the 10 travelled along the path, and
    // the bend may cost less than 0.01.
    QVERIFY(std::abs(std::hypot(d.x(), d.y()) - 10) < 0.01);
}

void BackdropPaintersTest::trailsSkipPointsBeforeTheStart_data()
{
    QTest::addColumn<double>("along"); // the first light's distance along the path
    QTest::addColumn<int>("trail");
    QTest::newRow("at the start") << 0.0 << 0;
    // The first trail point would be at 9.9 - 10 = -0.1, just before the start, so it is left out
    // instead of being held at the start or wrapped to the end.
    QTest::newRow("9.9 along") << 9.9 << 0;
    // Points at 15 and 5 are kept; the next would be at -5.
    QTest::newRow("25 along") << 25.0 << 2;
    QTest::newRow("35 along") << 35.0 << 3;
    // There would be room for more points 10 apart, but a trail stops at five.
    QTest::newRow("well along") << 120.0 << 5;
}

void BackdropPaintersTest::trailsSkipPointsBeforeTheStart()
{
    QFETCH(double, along);
    QFETCH(int, trail);
    const double w = 550, h = 750;
    const FlowingPath path(w, h);
    // The phase is a fraction of the whole path, so the distance wanted is divided by the measured
    // length.
    const double phase = along / path.length();
    const std::vector<Light> lights = lightsOf(FlowingLightPainter{phase}.paint(w, h));
    QCOMPARE(int(lights.size()), 3);
    QVERIFY(near(lights[0].ring.centre, path.pointAt(along), 1e-6));
    QCOMPARE(int(lights[0].trail.size()), trail);
    // The two others are 0.3 and 0.6 of the path ahead: full trails.
    for (int i = 1; i < 3; ++i) {
        // No wrapping is needed here: the path's ends are about 451 apart in a straight line, so
        // the largest phase is below 0.27, and 0.27 + 0.6 stays under 1.
        QVERIFY(near(lights[size_t(i)].ring.centre, path.pointAt((0.3 * i + phase) * path.length()), 1e-6));
        QCOMPARE(int(lights[size_t(i)].trail.size()), 5);
    }
    // These fit 255 × 0.3 / j: 76.5, 38.25, 25.5, 19.1 and 15.3. The third stands at 25, not 26,
    // so a change in how the product is rounded would show here.
    const int alphas[] = {77, 38, 25, 19, 15};
    for (const Light &light : lights) {
        // The light's index comes from its address in the vector, so the loop must take the lights
        // by reference; a copy would lie elsewhere. The fmod brings a light past the end back to
        // the start.
        const double at = path.length() * std::fmod(phase + 0.3 * (&light - lights.data()), 1.0);
        for (size_t j = 1; j <= light.trail.size(); ++j) {
            const Shape &s = light.trail[j - 1];
            QCOMPARE(s.kind, Kind::Ring);
            QCOMPARE(s.width, 1.0);
            // The rings shrink away from the light: 5.6, 4.8, 4, 3.2 and 2.4. Writing 8.0 makes
            // the subtraction one of doubles, although j is unsigned.
            QVERIFY(std::abs(s.radius - (8.0 - j) * 0.8) < 1e-12);
            QCOMPARE(s.paint.color, withAlpha(kCyan, alphas[j - 1]));
            QVERIFY(near(s.centre, path.pointAt(at - 10.0 * j), 1e-6));
        }
    }
}

void BackdropPaintersTest::lightRingBreathesWithItsGradient()
{
    // sin(4π a) is 1 at a = 1/8 and -1 at 3/8: radius 11 and 5.
    for (const auto &[phase, radius] : {std::pair{0.125, 11.0}, std::pair{0.375, 5.0}}) {
        // The first light has no offset, so its place a on the path is the phase itself. The
        // radius fits 8 + 3 sin(4π a).
        const Shape ring = lightsOf(FlowingLightPainter{phase}.paint(550, 750))[0].ring;
        QCOMPARE(ring.kind, Kind::Ring);
        QCOMPARE(ring.width, 2.0);
        QVERIFY(std::abs(ring.radius - radius) < 1e-9);
        QCOMPARE(ring.paint.kind, Paint::Kind::Radial);
        QCOMPARE(ring.paint.start, ring.centre);
        // The gradient keeps its size while the ring breathes, so the ring's strength changes too:
        // at radius 5 it lies a quarter of the way out, at 11 a little past half, where it is
        // fainter.
        QCOMPARE(ring.paint.radius, 20.0); // the 40 × 40 square around the light
        QCOMPARE(ring.paint.stops, (Stops{{0, 0x6600E5FF}, {0.5, 0x3300E5FF}, {1, kTransparent}}));
    }
}

void BackdropPaintersTest::glowOrbs_data()
{
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("pulse");
    QTest::addColumn<QList<QPointF>>("centres");
    QTest::addColumn<QList<double>>("radii");
    QTest::addColumn<QList<int>>("inner"); // alpha at the centre
    QTest::addColumn<QList<int>>("middle"); // alpha half way out
    // The same page as the test paints; the expected centres are worked out from it, so the two
    // must be changed together.
    const double w = 550, h = 750;
    // A: top -100, right edge 85 past the page's; B: left -50, bottom edge 25 below.
    QTest::newRow("phase 0, pulse 1") << 0.0 << 1.0
                                      << QList<QPointF>{{w + 85 - 150, -100 + 150}, {-50 + 75, h + 25 - 75}, {0.3 * w + 100, 0.4 * h + 100}}
                                      << QList<double>{150, 75, 100} << QList<int>{38, 31, 26} << QList<int>{20, 15, 13};
    // A quarter: A's top -80, right edge 100 past; B's angle 3π/8.
    const double sB = 20 * std::sin(0.375 * std::numbers::pi) - 50;
    // How far the orb's bottom edge lies above the page's, so a negative value is below it. Here
    // it is about -40.4, which puts the edge at 790.4 and the centre 82.5 higher, at about 707.9.
    const double cB = 25 * std::cos(0.375 * std::numbers::pi) - 50;
    QTest::newRow("a quarter, pulse 1.1")
        << 0.25 << 1.1
        << QList<QPointF>{{w + 100 - 165, -80 + 165}, {sB + 82.5, h - cB - 82.5}, {0.3 * w + 110, 0.4 * h + 110}}
        << QList<double>{165, 82.5, 110} << QList<int>{42, 34, 28} << QList<int>{22, 17, 14};
}

void BackdropPaintersTest::glowOrbs()
{
    QFETCH(double, phase);
    QFETCH(double, pulse);
    QFETCH(QList<QPointF>, centres);
    QFETCH(QList<double>, radii);
    QFETCH(QList<int>, inner);
    QFETCH(QList<int>, middle);
    // The qualifier is needed: inside the class the plain name means the test slot, which hides
    // the function.
    const Shapes orbs = Backdrop::glowOrbs(phase, pulse, 550, 750);
    QCOMPARE(int(orbs.size()), 3);
    const quint32 colors[] = {kCyan, kSpringGreen, kLightBlue};
    for (int i = 0; i < 3; ++i) {
        const Shape &s = orbs[size_t(i)];
        QCOMPARE(s.kind, Kind::Disc);
        QVERIFY2(near(s.centre, centres[i], 1e-9), qPrintable(QStringLiteral("%1,%2").arg(s.centre.x()).arg(s.centre.y())));
        QVERIFY(std::abs(s.radius - radii[i]) < 1e-9);
        QCOMPARE(s.paint.kind, Paint::Kind::Radial);
        QCOMPARE(s.paint.start, s.centre);
        // The gradient ends exactly at the disc's edge, where its last stop is transparent, so the
        // disc shows no outline. Both grow with the pulse, and so do the alphas: 38.25 × 1.1 =
        // 42.1, rounded to 42.
        QCOMPARE(s.paint.radius, s.radius);
        QCOMPARE(s.paint.stops, (Stops{{0, withAlpha(colors[i], inner[i])}, {0.5, withAlpha(colors[i], middle[i])}, {1, kTransparent}}));
    }
}

void BackdropPaintersTest::particlesDriftAndWrap_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<int>("wrapping"); // those that start within 100 of the right edge
    // Particles start 27.5 apart, so those from 450 on are numbers 17, 18 and 19.
    QTest::newRow("window") << 550.0 << 750.0 << 3;
    // 13 apart, with the limit at 160: numbers 13 to 19.
    QTest::newRow("narrow") << 260.0 << 400.0 << 7;
}

void BackdropPaintersTest::particlesDriftAndWrap()
{
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(int, wrapping);
    const quint32 surface = 0xFF1A1F2E;
    auto particles = [&](double phase) {
        // The list holds 20 particles and then 5 blobs. Cutting it here keeps the blobs, which
        // have a test of their own, out of the comparison.
        Shapes s = ParticlePainter{phase, true, surface, 0xFFE0E6ED}.paint(w, h);
        s.resize(20); // the blobs follow
        return s;
    };
    const Shapes start = particles(0);
    const Shapes half = particles(0.5);
    const Shapes end = particles(1); // the instant the phase starts again
    int wrapped = 0;
    for (int i = 0; i < 20; ++i) {
        const Shape &s = start[size_t(i)];
        QCOMPARE(s.kind, Kind::Disc);
        // The surface colour at 80 %: 0.8 × 255 = 204.
        QCOMPARE(s.paint.color, withAlpha(surface, 204));
        QVERIFY(std::abs(s.centre.x() - i / 20.0 * w) < 1e-9);
        // In its band; one swinging above the top comes back in at the bottom.
        const double y = (i % 3) * h / 3 + 0.1 * h * std::sin(double(i));
        // Particle 6 at height 750 is in the top band: 75 × sin 6 is about -21, so it is expected
        // at about 729.
        QVERIFY(std::abs(s.centre.y() - (y < 0 ? y + h : y)) < 1e-9);
        QVERIFY(std::abs(s.radius - (2 + std::sin(double(i)))) < 1e-9);
        // 50 points right at half the cycle, 100 at its end, wrapping at the right edge.
        QVERIFY(std::abs(half[size_t(i)].centre.x() - std::fmod(s.centre.x() + 50, w)) < 1e-9);
        const double x = end[size_t(i)].centre.x();
        QVERIFY(std::abs(x - std::fmod(s.centre.x() + 100, w)) < 1e-9);
        // Ending left of its start means the particle went round the edge. This holds because both
        // widths are more than the 100 travelled, so none can go the whole way round.
        wrapped += x < s.centre.x();
        // Height and size come round with the phase: a restart is only the 100-point jump back.
        // (Compared round the wrap: particle 0 sits on y = 0, which rounding may put at h.)
        const double dy = std::abs(end[size_t(i)].centre.y() - s.centre.y());
        QVERIFY(std::min(dy, h - dy) < 1e-9);
        QVERIFY(std::abs(end[size_t(i)].radius - s.radius) < 1e-9);
    }
    QCOMPARE(wrapped, wrapping);
}

void BackdropPaintersTest::blobsFollowTheTheme_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<uint>("color");
    QTest::addColumn<int>("peak"); // the unblurred blob's alpha
    // 0.05 × 255 = 12.75, rounded to 13. The colour is the font colour the test hands to the
    // painter.
    QTest::newRow("dark: the font colour at 5 %") << true << uint(0xFFE0E6ED) << 13;
    QTest::newRow("light: blue at 10 %") << false << uint(0xFF2196F3) << 26;
}

void BackdropPaintersTest::blobsFollowTheTheme()
{
    QFETCH(bool, dark);
    QFETCH(uint, color);
    QFETCH(int, peak);
    const double w = 550, h = 750;
    // The surface is white here, unlike either expected colour, so a blob painted with it by
    // mistake would not match.
    const Shapes shapes = ParticlePainter{0, dark, 0xFFFFFFFF, 0xFFE0E6ED}.paint(w, h);
    QCOMPARE(int(shapes.size()), 25);
    for (int i = 0; i < 5; ++i) {
        const Shape &blob = shapes[size_t(20 + i)];
        // Between 10 and 30: blob 0 has 30, blob 3 about 10.1.
        const double r = 20 + 10 * std::cos(double(i));
        QVERIFY(near(blob.centre, QPointF((0.2 + 0.2 * i) * w, 0.3 * h + 50 * std::sin(double(i)))));
        // Blurred with sigma 10: it reaches 2 sigma past its edge, half strength on the edge.
        QCOMPARE(blob.radius, r + 20);
        QCOMPARE(blob.paint.kind, Paint::Kind::Radial);
        // The gradient is the same in every direction, so one sample d to the right of the centre
        // stands for the whole circle.
        const auto at = [&](double d) { return blob.paint.colorAt(blob.centre + QPointF(d, 0)); };
        QCOMPARE(at(0) & 0xFFFFFFu, quint32(color) & 0xFFFFFFu);
        QVERIFY(alpha(at(0)) <= peak);
        // For a peak of 13 the half is 6.5, so 6 and 7 both pass; the alpha is a whole number and
        // cannot meet it exactly.
        QVERIFY(std::abs(alpha(at(r)) - peak / 2.0) <= 1);
        QCOMPARE(alpha(at(r + 20)), 0);
        QVERIFY(alpha(at(r - 10)) > alpha(at(r)) && alpha(at(r)) > alpha(at(r + 10)));
    }
}

void BackdropPaintersTest::gradients_data()
{
    // 0 is the home gradient, 1 the dark node gradient and 2 the light one; the test turns 1 or 2
    // into the node gradient's dark flag.
    QTest::addColumn<int>("which");
    QTest::addColumn<Stops>("stops");
    QTest::newRow("home, dark") << 0 << Stops{{0, 0xFF0A0E1A}, {0.3, 0xFF1A2332}, {0.7, 0xFF0D1421}, {1, 0xFF1E2A3A}};
    QTest::newRow("node screen, dark")
        << 1 << Stops{{0, 0xFF1A1A2E}, {0.25, 0xFF16213E}, {0.5, 0xFF0F3460}, {0.75, 0xFF533A71}, {1, 0xFF6A4C93}};
    QTest::newRow("node screen, light")
        << 2 << Stops{{0, 0xFFFFFFFF}, {0.25, 0xFFE3F2FD}, {0.5, 0xFFF3E5F5}, {0.75, 0xFFFFF3E0}, {1, 0xFFFCE4EC}};
}

void BackdropPaintersTest::gradients()
{
    QFETCH(int, which);
    QFETCH(Stops, stops);
    // Square on purpose: the lines of equal colour cross the diagonal at right angles, and only in
    // a square do they also have a constant x + y, which the check of the stops below uses.
    const double w = 400, h = 400;
    const Shapes shapes = which == 0 ? homeGradient(w, h) : nodeGradient(which == 1, w, h);
    QCOMPARE(int(shapes.size()), 1);
    const Shape &s = shapes[0];
    QCOMPARE(s.kind, Kind::Rect);
    QCOMPARE(s.rect, QRectF(0, 0, w, h));
    QCOMPARE(s.paint.kind, Paint::Kind::Linear);
    QCOMPARE(s.paint.start, QPointF(0, 0)); // top-left to bottom-right
    QCOMPARE(s.paint.end, QPointF(w, h));
    QCOMPARE(s.paint.stops, stops);
    // Each stop's colour lies on its line across the diagonal.
    for (const GradientStop &stop : stops) {
        const double d = stop.position * (w + h);
        // Walks along the top edge and then down the right one. Position 0.3 gives d = 240 and the
        // point (240, 0); 0.7 gives 560 and (400, 160).
        QCOMPARE(s.paint.colorAt(QPointF(std::min(d, w), d - std::min(d, w))), stop.color);
    }
}

// Opaque layers are drawn without blending and hide what lies under them: only the
// still gradients may say so.
void BackdropPaintersTest::onlyStillGradientsAreOpaque_data()
{
    QTest::addColumn<Shapes>("shapes");
    QTest::addColumn<bool>("opaque");
    Shape translucent;
    translucent.kind = Shape::Kind::Rect;
    translucent.rect = QRectF(0, 0, 10, 10);
    // One stop below full alpha is enough to make the whole rectangle count as see-through.
    translucent.paint = Paint::linear({0, 0}, {10, 10}, {{0, 0xFF000000}, {1, 0x80FFFFFF}});
    Shape solidDisc;
    solidDisc.kind = Shape::Kind::Disc;
    solidDisc.radius = 5;
    solidDisc.paint = Paint::solid(0xFF000000);
    QTest::newRow("home gradient") << homeGradient(550, 750) << true;
    QTest::newRow("node screen, dark") << nodeGradient(true, 550, 750) << true;
    QTest::newRow("node screen, light") << nodeGradient(false, 550, 750) << true;
    QTest::newRow("a rectangle with a translucent stop") << Shapes{translucent} << false;
    QTest::newRow("an opaque disc (soft edge)") << Shapes{solidDisc} << false;
    QTest::newRow("glow orbs") << Backdrop::glowOrbs(0.3, 1.05, 550, 750) << false;
    QTest::newRow("sweep on the face") << shimmer(0.5, 260, 260) << false;
    // An empty list covers nothing, so it must not pass for a layer that hides what is below.
    QTest::newRow("nothing") << Shapes{} << false;
}

void BackdropPaintersTest::onlyStillGradientsAreOpaque()
{
    QFETCH(Shapes, shapes);
    QFETCH(bool, opaque);
    // The qualifier picks the function; the plain name is the fetched bool here.
    QCOMPARE(Backdrop::opaque(shapes), opaque);
}

void BackdropPaintersTest::dotPictureIsRead_data()
{
    QTest::addColumn<QByteArray>("svg");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<std::vector<DotPicture::Dot>>("dots");
    // Used in three rows. The second circle's own opacity shows that it is multiplied with its
    // groups' opacities.
    const QByteArray two = "<circle cx='1' cy='2' r='1.5'/><circle cx='10' cy='20' r='2' opacity='0.5'/>";
    // 0.1 × 0.5 gives 0.05 for the first circle, and the second's own 0.5 makes it 0.025. The view
    // box wins over the width and height of 10, since the circles' coordinates are in its units.
    QTest::newRow("view box, group opacities multiplied")
        << "<svg viewBox='0 0 550 300' width='10' height='10'><g fill-opacity='0.1'><g opacity='0.5'>" + two + "</g></g></svg>"
        << QSizeF(550, 300) << std::vector<DotPicture::Dot>{{{1, 2}, 1.5, 0.05}, {{10, 20}, 2, 0.025}};
    // The opacity of 0.2 ends with its group: the circles after it start again from 1.
    QTest::newRow("width and height without a view box, a group closed before")
        << "<svg width='40' height='30'><g opacity='0.2'><circle cx='3' cy='3' r='1'/></g>" + two + "</svg>"
        << QSizeF(40, 30) << std::vector<DotPicture::Dot>{{{3, 3}, 1, 0.2}, {{1, 2}, 1.5, 1}, {{10, 20}, 2, 0.5}};
    // A missing radius counts like a radius of 0, and an opacity of 7 is brought down to 1.
    QTest::newRow("circles without a radius and other shapes left out")
        << QByteArray("<svg viewBox='0 0 5 5'><rect width='5' height='5'/><circle cx='1' cy='1'/><circle r='0'/>"
                      "<circle cx='2' cy='2' r='1' fill-opacity='7'/></svg>")
        << QSizeF(5, 5) << std::vector<DotPicture::Dot>{{{2, 2}, 1, 1}};
    // The circles come before the unclosed group, yet they are dropped with the size: a picture is
    // read whole or not at all.
    QTest::newRow("not well-formed: nothing") << "<svg viewBox='0 0 5 5'>" + two + "<g></svg>" << QSizeF()
                                               << std::vector<DotPicture::Dot>{};
    QTest::newRow("not XML at all") << QByteArray("\x89PNG\r\n") << QSizeF() << std::vector<DotPicture::Dot>{};
}

void BackdropPaintersTest::dotPictureIsRead()
{
    QFETCH(QByteArray, svg);
    QFETCH(QSizeF, size);
    QFETCH(std::vector<DotPicture::Dot>, dots);
    const DotPicture picture = DotPicture::parse(svg);
    QCOMPARE(picture.size, size);
    // Must come before the loop: QCOMPARE leaves the test when it fails, so the loop never indexes
    // past the dots that were read.
    QCOMPARE(picture.dots.size(), dots.size());
    for (size_t i = 0; i < dots.size(); ++i) {
        QVERIFY2(near(picture.dots[i].centre, dots[i].centre), qPrintable(QString::number(i)));
        QCOMPARE(picture.dots[i].radius, dots[i].radius);
        QVERIFY2(std::abs(picture.dots[i].opacity - dots[i].opacity) < 1e-9, qPrintable(QString::number(picture.dots[i].opacity)));
    }
}

// Scaled to the narrower fit and centred in the other direction; the colour's alpha
// times each dot's opacity.
void BackdropPaintersTest::dotsFitTheirArea()
{
    DotPicture picture;
    picture.size = QSizeF(100, 50);
    // Dots in two opposite corners show both the scale and the centring. The second's low opacity
    // tests the product with the colour's alpha.
    picture.dots = {{{0, 0}, 1, 1}, {{100, 50}, 2, 0.1}};
    const Shapes wide = dots(picture, 0x80FFFFFF, 200, 200); // scale 2, 50 above and below
    QCOMPARE(wide.size(), size_t(2));
    QVERIFY(near(wide[0].centre, {0, 50}));
    QVERIFY(near(wide[1].centre, {200, 150}));
    QCOMPARE(wide[0].radius, 2.0);
    QCOMPARE(wide[1].radius, 4.0);
    QCOMPARE(wide[0].paint.color, 0x80FFFFFFu);
    QCOMPARE(alpha(wide[1].paint.color), 13); // 128 × 0.1 = 12.8

    // The width allows 0.5 and the height 8, so 0.5 is taken. The picture becomes 25 high, and
    // (400 - 25) / 2 = 187.5 is left on each side; its bottom corner is at 187.5 + 25 = 212.5.
    const Shapes tall = dots(picture, 0xFF000000, 50, 400); // scale 0.5, 187.5 above and below
    QVERIFY(near(tall[1].centre, {50, 212.5}));
    // An area without width gives a scale of 0, and the answer is an empty list, not dots of
    // radius 0.
    QVERIFY(dots(picture, 0xFF000000, 0, 400).empty());
    QVERIFY(dots(DotPicture{}, 0xFF000000, 50, 400).empty());
}

QTEST_GUILESS_MAIN(BackdropPaintersTest)
#include "test_backdrop_painters.moc"
