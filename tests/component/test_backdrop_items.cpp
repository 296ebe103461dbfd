// The backdrop layers drawn in a real window: pixels where their geometry says
// something is, both themes (with screenshots for a person to look at), and the
// animation clock pausing while its window is hidden.
#include "test_support.h"
#include "screen_fakes.h"

#include "ui/effects/backdrop_painters.h"
#include "logic/platform/dark_mode_setting.h"
#include "logic/base/theme_manager.h"
#include "app/window_setup.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>

Q_IMPORT_QML_PLUGIN(OrvanePlugin)

using namespace Backdrop;

namespace {

struct Colour {
    double r, g, b;
};

Colour colour(quint32 argb)
{
    return {double((argb >> 16) & 0xFF), double((argb >> 8) & 0xFF), double(argb & 0xFF)};
}

// `over` (with its alpha, times `coverage`) on the opaque `under`.
Colour blend(Colour under, quint32 over, double coverage = 1)
{
    const double a = double(over >> 24) / 255.0 * coverage;
    const Colour o = colour(over);
    return {under.r + (o.r - under.r) * a, under.g + (o.g - under.g) * a, under.b + (o.b - under.b) * a};
}

// Whether `pixel` is `expected` within `tolerance` in each channel; says which when not.
bool close(QRgb pixel, Colour expected, int tolerance, QString *why)
{
    const double got[3] = {double(qRed(pixel)), double(qGreen(pixel)), double(qBlue(pixel))};
    const double want[3] = {expected.r, expected.g, expected.b};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(got[i] - want[i]) > tolerance) {
            *why = QStringLiteral("got #%1, expected (%2, %3, %4)")
                       .arg(pixel & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                       .arg(want[0], 0, 'f', 1).arg(want[1], 0, 'f', 1).arg(want[2], 0, 'f', 1);
            return false;
        }
    }
    return true;
}

#define COMPARE_PIXEL(image, point, expected, tolerance)                                           \
    do {                                                                                           \
        QString why_;                                                                              \
        QVERIFY2(close((image).pixel(point), (expected), (tolerance), &why_),                      \
                 qPrintable(QStringLiteral("at %1,%2: ").arg((point).x()).arg((point).y()) + why_)); \
    } while (false)

void saveScreenshot(const QImage &image, const QString &name)
{
    const QString dir = qEnvironmentVariable("ORVANE_BIN_DIR") + QStringLiteral("/../screenshots");
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name);
}

// The pixel whose centre is nearest `p`.
QPoint pixelAt(QPointF p)
{
    return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
}

} // namespace

class BackdropItemsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestWorld> _world;
    std::unique_ptr<FixedDarkMode> _platform;
    std::unique_ptr<ThemeManager> _theme;

    // The palette in `mode` for the views made afterwards.
    void useTheme(ThemeManager::Mode mode)
    {
        _platform = std::make_unique<FixedDarkMode>();
        _theme = std::make_unique<ThemeManager>(mode, _platform.get());
        ServiceRegistry::put<DarkModeSetting>(_platform.get());
        ServiceRegistry::put(_theme.get());
    }

    // A shown window of `size` holding the QML item `qml` (QtQuick and Orvane imported).
    std::unique_ptr<QQuickView> show(const QByteArray &qml, QSize size = {550, 750})
    {
        auto view = std::make_unique<QQuickView>();
        WindowSetup::prepareEngine(view->engine());
        view->setColor(Qt::white);
        QQmlComponent component(view->engine());
        component.setData("import QtQuick\nimport Orvane\n" + qml, QUrl());
        auto *item = qobject_cast<QQuickItem *>(component.create());
        if (!item) {
            qWarning() << component.errors();
            return nullptr;
        }
        item->setParent(view->contentItem());
        item->setParentItem(view->contentItem());
        view->resize(size);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }
    static QQuickItem *root(QQuickView &view) { return view.contentItem()->childItems().value(0); }

private Q_SLOTS:
    void init() { _world = std::make_unique<TestWorld>(); }
    void cleanup()
    {
        _theme.reset();
        _platform.reset();
        _world.reset();
    }

    void homeLayersDrawTheirGeometry();
    void homeShowsNothingInLightMode();
    void nodeScreenInBothThemes_data();
    void nodeScreenInBothThemes();
    void rippleDiscsStack_data();
    void rippleDiscsStack();
    void clockPausesWhileTheWindowIsHidden();
    void ambientStepsAreSharedAndUnhurried();
    void shimmerMatchesTheGradientItReplaced_data();
    void shimmerMatchesTheGradientItReplaced();
    void dotMapMatchesThePictureItReplaced_data();
    void dotMapMatchesThePictureItReplaced();
    void softShadowMatchesTheBlurItReplaced_data();
    void softShadowMatchesTheBlurItReplaced();
    void gradientCardMatchesTheMaskItReplaced();
};

void BackdropItemsTest::homeLayersDrawTheirGeometry()
{
    useTheme(ThemeManager::Dark);
    const double phase = 0.15, pulse = 1.05, w = 550, h = 750;
    auto view = show(QByteArray("HomeBackdrop { width: 550; height: 750; animated: false; phase: ") + QByteArray::number(phase)
                     + "; pulse: " + QByteArray::number(pulse) + " }");
    QVERIFY(view);
    const QImage image = view->grabWindow();
    saveScreenshot(image, QStringLiteral("backdrop_home_dark.png"));

    const Paint gradient = homeGradient(w, h)[0].paint;
    const Shapes orbs = glowOrbs(phase, pulse, w, h);
    // The gradient where nothing else is: near the top-left corner, the middle of the
    // left edge.
    for (const QPoint p : {QPoint(2, 2), QPoint(2, 300)})
        COMPARE_PIXEL(image, p, colour(gradient.colorAt(p + QPointF(0.5, 0.5))), 3);

    // Each dash's middle: full colour on the line, which straddles two pixel rows.
    for (const Shape &dash : TechGridPainter{true, phase}.paint(w, h)) {
        const QPointF mid = (dash.from + dash.to) / 2;
        const QPoint p = pixelAt(mid - QPointF(0, 0.5));
        COMPARE_PIXEL(image, p, blend(colour(gradient.colorAt(mid)), kCyan, 0.5), 14);
    }

    // A twinkling dot's middle: the dot and its halo over the gradient. (The third dot
    // lies clear of the orbs and the lights.)
    const Shapes dots = ParticlesPainter{phase}.paint(w, h);
    const QPointF dot = dots[4].centre;
    COMPARE_PIXEL(image, pixelAt(dot), blend(blend(colour(gradient.colorAt(dot)), dots[4].paint.color), dots[5].paint.color), 6);

    // The breathing orb's middle: light blue at 10 % × pulse over the gradient.
    const QPointF c = orbs[2].centre;
    COMPARE_PIXEL(image, pixelAt(c), blend(colour(gradient.colorAt(c)), orbs[2].paint.colorAt(c)), 3);

    // A flowing light's ring, on its circle, and its open middle.
    const Shape light = FlowingLightPainter{phase}.paint(w, h)[0];
    QCOMPARE(light.width, 2.0);
    const QPointF onRing = light.centre + QPointF(light.radius, 0);
    const QRgb ring = image.pixel(pixelAt(onRing));
    const QRgb bare = image.pixel(pixelAt(light.centre + QPointF(light.radius + 6, 0)));
    QVERIFY2(qGreen(ring) > qGreen(bare) + 20, qPrintable(QStringLiteral("%1 vs %2").arg(qGreen(ring)).arg(qGreen(bare))));

    // The clock stands still when told to; the page's own clock runs in dark mode.
    auto *clock = root(*view)->findChild<QObject *>(QStringLiteral("homeClock"));
    QVERIFY(clock);
    QVERIFY(!clock->property("ticking").toBool());
    root(*view)->setProperty("animated", true);
    QVERIFY(clock->property("ticking").toBool());
}

void BackdropItemsTest::homeShowsNothingInLightMode()
{
    useTheme(ThemeManager::Light);
    auto view = show("HomeBackdrop { width: 550; height: 750 }");
    QVERIFY(view);
    QVERIFY(!root(*view)->isVisible());
    auto *clock = root(*view)->findChild<QObject *>(QStringLiteral("homeClock"));
    QVERIFY(!clock->property("ticking").toBool());
    const QImage image = view->grabWindow();
    for (const QPoint p : {QPoint(2, 2), QPoint(55, 375), QPoint(400, 50), QPoint(275, 375)})
        COMPARE_PIXEL(image, p, colour(0xFFFFFFFF), 0); // the bare window
}

void BackdropItemsTest::nodeScreenInBothThemes_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("dark") << true << QStringLiteral("backdrop_node_dark.png");
    QTest::newRow("light") << false << QStringLiteral("backdrop_node_light.png");
}

void BackdropItemsTest::nodeScreenInBothThemes()
{
    QFETCH(bool, dark);
    QFETCH(QString, screenshot);
    useTheme(dark ? ThemeManager::Dark : ThemeManager::Light);
    const double phase = 0.2, w = 550, h = 750;
    auto view = show("NodeScreenBackdrop { width: 550; height: 750; animated: false; phase: 0.2 }");
    QVERIFY(view);
    const QImage image = view->grabWindow();
    saveScreenshot(image, screenshot);

    const Paint gradient = nodeGradient(dark, w, h)[0].paint;
    for (const QPoint p : {QPoint(1, 1), QPoint(548, 748), QPoint(400, 600)})
        COMPARE_PIXEL(image, p, colour(gradient.colorAt(p + QPointF(0.5, 0.5))), 3);

    const quint32 surface = dark ? 0xFF1A1F2E : 0xFFFFFFFF;
    const Shapes shapes = ParticlePainter{phase, dark, surface, 0xFFE0E6ED}.paint(w, h);
    // A particle's middle (one of radius 2 or more, so its middle pixel is fully covered).
    const auto particle = std::find_if(shapes.begin(), shapes.begin() + 20, [](const Shape &s) { return s.radius >= 2; });
    QVERIFY(particle != shapes.begin() + 20);
    const QPointF pc = particle->centre;
    COMPARE_PIXEL(image, pixelAt(pc), blend(colour(gradient.colorAt(pc)), particle->paint.color), 4);
    // Each blob's middle: a faint tint of the font colour (dark) or blue (light). (The
    // last one's middle is on the right edge, outside.)
    for (int i = 20; i < 24; ++i) {
        const QPointF bc = shapes[size_t(i)].centre;
        COMPARE_PIXEL(image, pixelAt(bc), blend(colour(gradient.colorAt(bc)), shapes[size_t(i)].paint.colorAt(bc)), 3);
    }
}

void BackdropItemsTest::rippleDiscsStack_data()
{
    QTest::addColumn<double>("t");
    QTest::newRow("start") << 0.0;
    QTest::newRow("half way") << 0.5;
}

void BackdropItemsTest::rippleDiscsStack()
{
    QFETCH(double, t);
    useTheme(ThemeManager::Light);
    auto view = show(QByteArray("WaterRipple { width: 200; height: 200; animated: false; phase: ") + QByteArray::number(t) + " }",
                     {200, 200});
    QVERIFY(view);
    const QImage image = view->grabWindow();
    const Shapes discs = WaterRipplePainter{t}.paint(200, 200);
    // Along a radius: each point lies in the discs larger than its distance.
    for (double d : {0.0, 30.0, 60.0, 80.0}) {
        const QPointF p(100 + d + 0.5, 100.5);
        Colour expected = colour(0xFFFFFFFF);
        for (const Shape &disc : discs) {
            if (d + 0.5 < disc.radius - 0.5)
                expected = blend(expected, disc.paint.color);
        }
        COMPARE_PIXEL(image, pixelAt(p), expected, 3);
    }
}

void BackdropItemsTest::clockPausesWhileTheWindowIsHidden()
{
    useTheme(ThemeManager::Dark);
    // A slow clock (one cycle a minute) whose phase cannot wrap round during the test,
    // and a quick one in a second window that keeps running throughout.
    auto view = show("Item { PhaseClock { objectName: 'clock'; duration: 60000; pulsing: true } }", {100, 100});
    auto other = show("Item { PhaseClock { objectName: 'clock'; duration: 1000 } }", {100, 100});
    QVERIFY(view && other);
    QObject *clock = root(*view)->findChild<QObject *>(QStringLiteral("clock"));
    QObject *running = root(*other)->findChild<QObject *>(QStringLiteral("clock"));
    QVERIFY(clock && running);
    QTRY_VERIFY(clock->property("phase").toDouble() > 0.002);
    QVERIFY(clock->property("ticking").toBool());

    view->hide();
    QTRY_VERIFY(!clock->property("ticking").toBool());
    const double paused = clock->property("phase").toDouble();
    QSignalSpy phaseMoved(clock, SIGNAL(phaseChanged()));
    QSignalSpy pulseMoved(clock, SIGNAL(pulseChanged()));
    // While the other window's clock goes round most of a cycle, this one stays put.
    const double start = running->property("phase").toDouble();
    QTRY_VERIFY(std::fmod(running->property("phase").toDouble() - start + 1, 1.0) > 0.5);
    QCOMPARE(phaseMoved.count(), 0);
    QCOMPARE(pulseMoved.count(), 0);
    QCOMPARE(clock->property("phase").toDouble(), paused);

    // Shown again, it goes on from where it stopped (not from 0).
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QTRY_VERIFY(phaseMoved.count() > 0);
    const double resumed = clock->property("phase").toDouble();
    QVERIFY2(resumed > paused && resumed < paused + 0.05, qPrintable(QStringLiteral("%1 after %2").arg(resumed).arg(paused)));
}

void BackdropItemsTest::ambientStepsAreSharedAndUnhurried()
{
    useTheme(ThemeManager::Dark);
    // Two clocks of different lengths and a layer drawn from each: the window draws
    // once per shared step, not once per clock, and the steps are no display frames
    // (16 ms apart) but 33 ms apart.
    auto view = show("Item { width: 100; height: 100\n"
                     " PhaseClock { id: a; objectName: 'a'; duration: 60000 }\n"
                     " PhaseClock { id: b; objectName: 'b'; duration: 45000 }\n"
                     " TechGridLayer { anchors.fill: parent; phase: a.phase }\n"
                     " TwinklingDotsLayer { anchors.fill: parent; phase: b.phase } }",
                     {100, 100});
    QVERIFY(view);
    QObject *a = root(*view)->findChild<QObject *>(QStringLiteral("a"));
    QObject *b = root(*view)->findChild<QObject *>(QStringLiteral("b"));
    QVERIFY(a && b);
    QObject *tick = nullptr;
    for (QObject *child : a->children()) {
        if (QByteArray(child->metaObject()->className()) == "AmbientTick")
            tick = child;
    }
    QVERIFY(tick);
    QSignalSpy ticked(tick, SIGNAL(ticked(int)));
    QSignalSpy steps(a, SIGNAL(phaseChanged()));
    QSignalSpy otherSteps(b, SIGNAL(phaseChanged()));
    QSignalSpy frames(view.get(), &QQuickWindow::frameSwapped);
    QTRY_VERIFY_WITH_TIMEOUT(steps.count() >= 30, 20000);
    QVERIFY2(frames.count() <= steps.count() + 3,
             qPrintable(QStringLiteral("%1 frames for %2 steps").arg(frames.count()).arg(steps.count())));
    QVERIFY(std::abs(otherSteps.count() - steps.count()) <= 1);
    // A late step is followed by an early one (the timer keeps its schedule): the
    // mean tells the rate.
    QVERIFY(ticked.count() >= 10);
    int total = 0;
    for (const QList<QVariant> &step : ticked)
        total += step.at(0).toInt();
    QVERIFY2(total >= 30 * ticked.count(),
             qPrintable(QStringLiteral("%1 steps in %2 ms").arg(ticked.count()).arg(total)));
}

void BackdropItemsTest::shimmerMatchesTheGradientItReplaced_data()
{
    QTest::addColumn<double>("v");
    QTest::newRow("entering") << -0.1;
    QTest::newRow("upper left") << 0.2;
    QTest::newRow("middle") << 0.5;
    QTest::newRow("lower right") << 0.9;
    QTest::newRow("leaving") << 1.1;
}

void BackdropItemsTest::shimmerMatchesTheGradientItReplaced()
{
    QFETCH(double, v);
    useTheme(ThemeManager::Dark);
    // Left: the sweep as the connect button drew it before, a gradient effect masked by
    // a round rectangle; right: the layer drawn from geometry.
    const QByteArray value = QByteArray::number(v);
    auto view = show("import Qt5Compat.GraphicalEffects\n"
                     "Rectangle { width: 420; height: 210; color: '#1A1F2E'\n"
                     " Rectangle { id: mask; x: 5; y: 5; width: 200; height: 200; radius: 100; visible: false }\n"
                     " LinearGradient { id: g; x: 5; y: 5; width: 200; height: 200; source: mask\n"
                     "  start: Qt.point(0, 0); end: Qt.point(width, height); readonly property real v: " + value + "\n"
                     "  gradient: Gradient {\n"
                     "   GradientStop { position: 0; color: 'transparent' }\n"
                     "   GradientStop { position: Math.max(0, g.v - 0.3); color: 'transparent' }\n"
                     "   GradientStop { position: Math.max(0, g.v - 0.2); color: Qt.rgba(1, 1, 1, 0) }\n"
                     "   GradientStop { position: Math.max(0, g.v - 0.1); color: Qt.rgba(1, 1, 1, 0.3) }\n"
                     "   GradientStop { position: Math.max(0, g.v); color: Qt.rgba(1, 1, 1, 0.6) }\n"
                     "   GradientStop { position: Math.min(1, g.v + 0.1); color: Qt.rgba(1, 1, 1, 0.3) }\n"
                     "   GradientStop { position: Math.min(1, g.v + 0.2); color: Qt.rgba(1, 1, 1, 0) }\n"
                     "   GradientStop { position: Math.min(1, g.v + 0.3); color: 'transparent' }\n"
                     "   GradientStop { position: 1; color: 'transparent' } } }\n"
                     " ShimmerLayer { x: 215; y: 5; width: 200; height: 200; phase: " + value + " } }",
                     {420, 210});
    QVERIFY(view);
    const QImage image = view->grabWindow();
    saveScreenshot(image, QStringLiteral("shimmer_%1.png").arg(v));
    // Inside the circle (its antialiased rim aside) the two agree pixel for pixel
    // within the gradient texture's rounding; the brightest pixel shows the band is on.
    int worst = 0;
    int brightest = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (std::hypot(x + 0.5 - 100, y + 0.5 - 100) > 98)
                continue;
            const QRgb before = image.pixel(5 + x, 5 + y);
            const QRgb after = image.pixel(215 + x, 5 + y);
            worst = std::max({worst, std::abs(qRed(before) - qRed(after)), std::abs(qGreen(before) - qGreen(after)),
                              std::abs(qBlue(before) - qBlue(after))});
            brightest = std::max(brightest, qRed(after));
        }
    }
    QVERIFY2(worst <= 4, qPrintable(QStringLiteral("a channel differs by %1").arg(worst)));
    // 0x1A under white at 0.6: 163 where the band's centre crosses the circle (from
    // 0.15 to 0.85 along the diagonal).
    if (v >= 0.15 && v <= 0.85)
        QVERIFY2(brightest > 150, qPrintable(QStringLiteral("brightest red %1").arg(brightest)));
}

void BackdropItemsTest::dotMapMatchesThePictureItReplaced_data()
{
    QTest::addColumn<QByteArray>("tint");
    QTest::addColumn<QByteArray>("background");
    QTest::newRow("dark") << QByteArray("white") << QByteArray("#1A2332");
    QTest::newRow("light") << QByteArray("black") << QByteArray("#F5F7FA");
}

void BackdropItemsTest::dotMapMatchesThePictureItReplaced()
{
    QFETCH(QByteArray, tint);
    QFETCH(QByteArray, background);
    useTheme(ThemeManager::Dark);
    // Above: the map as the home page drew it before, the picture rendered at twice its
    // width and tinted by a colour effect; below: the dots drawn one by one.
    const QByteArray map = "source: 'qrc:/assets/images/home/home_bg.svg'";
    auto view = show("import Qt5Compat.GraphicalEffects\n"
                     "Rectangle { width: 470; height: 620; color: '" + background + "'\n"
                     " Item { x: 0; y: 0; width: 470; height: 300\n"
                     "  Image { id: picture; anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }\n"
                     "   fillMode: Image.PreserveAspectFit; " + map + "; sourceSize.width: 2 * width; visible: false }\n"
                     "  ColorOverlay { anchors.fill: picture; source: picture; color: '" + tint + "' } }\n"
                     " DotMapLayer { objectName: 'dots'; x: 0; y: 310; width: 470; height: 300; color: '" + tint + "'; " + map + " } }",
                     {470, 620});
    QVERIFY(view);
    QCOMPARE(root(*view)->findChild<QObject *>(QStringLiteral("dots"))->property("count").toInt(), 359);
    const QImage image = view->grabWindow();
    saveScreenshot(image, QStringLiteral("dot_map_%1.png").arg(QString::fromLatin1(tint)));
    // The same dots in the same places: no channel differs by more than a few levels
    // (the picture's edges were smoothed twice, by its renderer and by its downscaling),
    // and hardly a pixel by more than two per cent.
    const QRgb plain = image.pixel(2, 2);
    int worst = 0, differing = 0, marked = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 470; ++x) {
            const QRgb before = image.pixel(x, y);
            const QRgb after = image.pixel(x, 310 + y);
            const int diff = std::max({std::abs(qRed(before) - qRed(after)), std::abs(qGreen(before) - qGreen(after)),
                                       std::abs(qBlue(before) - qBlue(after))});
            worst = std::max(worst, diff);
            differing += diff > 5;
            marked += std::abs(qRed(before) - qRed(plain)) > 12;
        }
    }
    QVERIFY2(marked > 359, qPrintable(QStringLiteral("%1 pixels of dots in the picture").arg(marked)));
    QVERIFY2(worst <= 8, qPrintable(QStringLiteral("a channel differs by %1").arg(worst)));
    QVERIFY2(differing < marked / 20, qPrintable(QStringLiteral("%1 pixels differ, of %2 in dots").arg(differing).arg(marked)));
}

void BackdropItemsTest::softShadowMatchesTheBlurItReplaced_data()
{
    // The shape's size and corner radius, the blur's reach, the shadow's colour, spread
    // and offsets, the page's colour: the connect button's faces, the node card, the
    // account card and the account menu's cards.
    QTest::addColumn<QByteArray>("shape");
    QTest::addColumn<int>("blur");
    QTest::addColumn<QByteArray>("shadow");
    QTest::addColumn<QByteArray>("background");
    const QByteArray face = "width: 226; height: 226; radius: 113";
    const QByteArray card = "width: 350; height: 70; radius: 16";
    QTest::newRow("stopped face, dark") << face << 10 << QByteArray("color: '#4384C5'; spread: 0.3; horizontalOffset: 1; verticalOffset: 1")
                                        << QByteArray("#1A2332");
    QTest::newRow("stopped face, light") << face << 10 << QByteArray("color: Qt.rgba(0.26, 0.52, 0.77, 100 / 255); spread: 0.3; horizontalOffset: 1; verticalOffset: 1")
                                         << QByteArray("#F5F7FA");
    QTest::newRow("started face") << QByteArray("width: 104; height: 104; radius: 52") << 10
                                  << QByteArray("color: Qt.rgba(0.3, 0.69, 0.31, 0.3); spread: 0.15; verticalOffset: 5")
                                  << QByteArray("#F5F7FA");
    QTest::newRow("node card, dark") << card << 10 << QByteArray("color: '#4384C5'") << QByteArray("#1A2332");
    QTest::newRow("node card, light") << card << 10 << QByteArray("color: Qt.rgba(0.26, 0.52, 0.77, 100 / 255)") << QByteArray("#F5F7FA");
    QTest::newRow("account card") << QByteArray("width: 360; height: 150; radius: 20") << 14
                                  << QByteArray("color: Qt.rgba(0.94, 0.36, 0.18, 0.35); verticalOffset: 5") << QByteArray("#1A2332");
    QTest::newRow("menu card") << QByteArray("width: 360; height: 110; radius: 16") << 12
                               << QByteArray("color: Qt.rgba(0, 0, 0, 0.08); verticalOffset: 3") << QByteArray("#F5F7FA");
}

void BackdropItemsTest::softShadowMatchesTheBlurItReplaced()
{
    QFETCH(QByteArray, shape);
    QFETCH(int, blur);
    QFETCH(QByteArray, shadow);
    QFETCH(QByteArray, background);
    useTheme(ThemeManager::Dark);
    // Left: the shape with the live blur the screens used before (cached, as they had
    // it); right: the painted shadow under the plain shape.
    const QByteArray reach = QByteArray::number(blur), samples = QByteArray::number(2 * blur + 1);
    auto view = show("import Qt5Compat.GraphicalEffects\n"
                     "Rectangle { width: 800; height: 300; color: '" + background + "'\n"
                     " Rectangle { id: before; x: 20; y: 20; color: 'white'; " + shape + "\n"
                     "  layer.enabled: true; layer.effect: DropShadow { cached: true; radius: " + reach + "; samples: " + samples + "; " + shadow + " } }\n"
                     " SoftShadow { x: 410; y: 20; width: before.width; height: before.height; cornerRadius: before.radius; blur: " + reach + "; " + shadow + " }\n"
                     " Rectangle { x: 410; y: 20; color: 'white'; " + shape + " } }",
                     {800, 300});
    QVERIFY(view);
    const QImage image = view->grabWindow();
    saveScreenshot(image, QStringLiteral("soft_shadow_%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(", "), QLatin1String("_")).replace(QLatin1Char(' '), QLatin1Char('_'))));
    // Pixel for pixel the same within a few levels (the card interpolates the blur's
    // taps, the picture takes them exactly; the shape's own edge is drawn once, not
    // through a layer), and hardly a pixel by more than two; and the shadow is there:
    // pixels around the shape differ from the page.
    const QRgb page = image.pixel(image.width() - 2, image.height() - 2);
    int worst = 0, differing = 0, shaded = 0;
    QPoint worstAt;
    for (int y = 0; y < 280; ++y) {
        for (int x = 0; x < 390; ++x) {
            const QRgb before = image.pixel(x, y);
            const QRgb after = image.pixel(390 + x, y);
            const int diff = std::max({std::abs(qRed(before) - qRed(after)), std::abs(qGreen(before) - qGreen(after)),
                                       std::abs(qBlue(before) - qBlue(after))});
            if (diff > worst) {
                worst = diff;
                worstAt = {x, y};
            }
            differing += diff > 2;
            shaded += before != page && before != qRgb(255, 255, 255);
        }
    }
    QVERIFY2(shaded > 1000, qPrintable(QStringLiteral("%1 pixels of shadow").arg(shaded)));
    QVERIFY2(worst <= 5, qPrintable(QStringLiteral("a channel differs by %1 at %2,%3").arg(worst).arg(worstAt.x()).arg(worstAt.y())));
    QVERIFY2(differing < shaded / 20, qPrintable(QStringLiteral("%1 pixels differ by more than 2, of %2 shaded").arg(differing).arg(shaded)));
}

void BackdropItemsTest::gradientCardMatchesTheMaskItReplaced()
{
    useTheme(ThemeManager::Dark);
    // Above: the account card's gradient as drawn before, a gradient effect masked by a
    // rounded rectangle; below: the painted card.
    const QByteArray stops = "[0.0, '#FF7043', 0.6, '#F15D2E', 1.0, '#F16A3F']";
    auto view = show("import Qt5Compat.GraphicalEffects\n"
                     "Rectangle { width: 400; height: 340; color: '#1A2332'\n"
                     " Item { x: 20; y: 10; width: 360; height: 150\n"
                     "  Rectangle { id: shape; anchors.fill: parent; radius: 20; visible: false }\n"
                     "  LinearGradient { anchors.fill: parent; source: shape; start: Qt.point(0, 0); end: Qt.point(width, height)\n"
                     "   gradient: Gradient { GradientStop { position: 0.0; color: '#FF7043' }\n"
                     "    GradientStop { position: 0.6; color: '#F15D2E' } GradientStop { position: 1.0; color: '#F16A3F' } } } }\n"
                     " GradientCard { x: 20; y: 180; width: 360; height: 150; radius: 20; stops: " + stops + " } }",
                     {400, 340});
    QVERIFY(view);
    const QImage image = view->grabWindow();
    saveScreenshot(image, QStringLiteral("gradient_card.png"));
    // The same colours at the corners (#FF7043 top left, #F16A3F bottom right) and along
    // the diagonal; in between the effect's bands lean a little from the perpendicular
    // of the diagonal, so the two part by up to a dozen levels of a smooth gradient
    // (side by side, the same card).
    int worst = 0, differing = 0;
    for (int y = 0; y < 170; ++y) {
        for (int x = 0; x < 400; ++x) {
            const QRgb before = image.pixel(x, y), after = image.pixel(x, 170 + y);
            const int diff = std::max({std::abs(qRed(before) - qRed(after)), std::abs(qGreen(before) - qGreen(after)),
                                       std::abs(qBlue(before) - qBlue(after))});
            // The rounded corners' edges aside (antialiased both ways).
            const bool cornerEdge = (x < 45 || x > 355) && (y < 35 || y > 135);
            if (!cornerEdge) {
                worst = std::max(worst, diff);
                differing += diff > 8;
            }
        }
    }
    COMPARE_PIXEL(image, QPoint(24, 194), colour(0xFFFF7043), 6);
    COMPARE_PIXEL(image, QPoint(370, 320), colour(0xFFF16A3F), 6);
    COMPARE_PIXEL(image, QPoint(200, 255), colour(image.pixel(200, 85)), 3); // the middle
    QVERIFY2(worst <= 16, qPrintable(QStringLiteral("a channel differs by %1").arg(worst)));
    QVERIFY2(differing < 2000, qPrintable(QStringLiteral("%1 pixels differ by more than 8").arg(differing)));
}

QTEST_MAIN(BackdropItemsTest)
#include "test_backdrop_items.moc"
