// Three ways of drawing the home screen's dark layers (gradient, scan dashes,
// twinkling dots, flowing lights) and the glow orbs, animating in a 550 × 750 window:
//   painted  QQuickPaintedItem per layer, antialiased QPainter
//   geometry the backdrop items: scene-graph geometry with vertex colours
//   shapes   one Qt Quick Shape, its paths set from the same shapes each frame (rings
//            and dashes stroked in one colour: a stroke takes no gradient here)
// Each runs in a child process of its own for a while after a warm-up; the figure is
// the process's CPU time (all threads) per second of wall time, with the frame rate.
// Prints figures; never fails.
//
//   bench_ui_backdrop_paths [seconds]          all three, one after the other
//   bench_ui_backdrop_paths --run MODE seconds one of them (what the children run)
#include "ui/effects/backdrop_items.h"
#include "ui/effects/backdrop_painters.h"
#include "app/window_setup.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QQuickView>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <sys/resource.h>

#include <cstdio>

// Links in the static QML plugin behind `import Orvane`, which the geometry scene needs for its
// layer types.
Q_IMPORT_QML_PLUGIN(OrvanePlugin)

using namespace Backdrop;

namespace {

// The rectangle path in shapesScene() spells out 550 and 750 as text, so a change of size has to
// be made there too.
constexpr int kWidth = 550;
constexpr int kHeight = 750;

// User plus system time of the whole process, all threads included. The microsecond parts are
// summed before dividing, so a carry needs no care: 1.9 s user and 0.3 s system give 1 + 1200000 /
// 1e6 = 2.2.
double cpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The layers in drawing order, for given phase and pulse.
Shapes homeLayers(double phase, double pulse)
{
    // The order here fixes the slot numbers of the shapes scene: ShapesDriver::apply() feeds the
    // layers in this same order and matches shapes to slots by count alone. Reordering one without
    // the other would send shapes to the wrong paths.
    Shapes all = homeGradient(kWidth, kHeight);
    for (Shapes part : {TechGridPainter{true, phase}.paint(kWidth, kHeight), ParticlesPainter{phase}.paint(kWidth, kHeight),
                        FlowingLightPainter{phase}.paint(kWidth, kHeight), glowOrbs(phase, pulse, kWidth, kHeight)})
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// ---- (a) QPainter ----

QBrush brushOf(const Paint &paint)
{
    // QBrush copies the gradient, so the brush may outlive the local gradient it was built from.
    auto withStops = [&](QGradient &g) {
        for (const GradientStop &s : paint.stops)
            g.setColorAt(s.position, QColor::fromRgba(s.color));
        return QBrush(g);
    };
    switch (paint.kind) {
    case Paint::Kind::Solid: return QBrush(QColor::fromRgba(paint.color));
    case Paint::Kind::Linear: {
        QLinearGradient g(paint.start, paint.end);
        return withStops(g);
    }
    case Paint::Kind::Radial: {
        QRadialGradient g(paint.start, paint.radius);
        return withStops(g);
    }
    }
    // Reached only by a kind outside the three above; a default brush paints nothing.
    return {};
}

void paintShapes(QPainter &p, const Shapes &shapes)
{
    // Pen and brush stay on the painter from one shape to the next, so each outlined or filled
    // case sets both or uses a call that ignores one of them.
    p.setRenderHint(QPainter::Antialiasing);
    for (const Shape &s : shapes) {
        switch (s.kind) {
        case Shape::Kind::Disc:
            // Without this the disc would be outlined with the pen of the ring or line drawn
            // before it.
            p.setPen(Qt::NoPen);
            p.setBrush(brushOf(s.paint));
            p.drawEllipse(s.centre, s.radius, s.radius);
            break;
        case Shape::Kind::Ring:
            p.setBrush(Qt::NoBrush);
            // The stroke is centred on the radius: radius 10 with width 2 covers 9 to 11.
            p.setPen(QPen(brushOf(s.paint), s.width));
            p.drawEllipse(s.centre, s.radius, s.radius);
            break;
        case Shape::Kind::Line:
            // A flat cap ends the dash exactly at its end points; QPen's default square cap would
            // lengthen it by half the width at each end.
            p.setPen(QPen(brushOf(s.paint), s.width, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(s.from, s.to);
            break;
        case Shape::Kind::Rect: p.fillRect(s.rect, brushOf(s.paint)); break;
        }
    }
}

// One item type serves all five layers, chosen by `which`. Each new phase or pulse asks for a
// repaint of the whole item; several requests before a frame lead to one paint, so setting both
// costs no second one.
class PaintedLayer : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(int which MEMBER _which)
    Q_PROPERTY(qreal phase MEMBER _phase WRITE setPhase)
    Q_PROPERTY(qreal pulse MEMBER _pulse WRITE setPulse)

public:
    explicit PaintedLayer(QQuickItem *parent = nullptr) : QQuickPaintedItem(parent) { setAntialiasing(true); }
    void setPhase(qreal v) { _phase = v; update(); }
    void setPulse(qreal v) { _pulse = v; update(); }
    void paint(QPainter *p) override
    {
        // The shapes are built anew at each paint from the current size, phase and pulse, so
        // nothing has to be invalidated when the item is resized.
        const double w = width(), h = height();
        Shapes shapes;
        switch (_which) {
        case 0: shapes = homeGradient(w, h); break;
        case 1: shapes = TechGridPainter{true, _phase}.paint(w, h); break;
        case 2: shapes = ParticlesPainter{_phase}.paint(w, h); break;
        case 3: shapes = FlowingLightPainter{_phase}.paint(w, h); break;
        default: shapes = glowOrbs(_phase, _pulse, w, h); break;
        }
        paintShapes(*p, shapes);
    }

private:
    int _which = 0;
    qreal _phase = 0;
    qreal _pulse = 1;
};

// ---- (c) Qt Quick Shapes ----

// One ShapePath per shape slot (the most each layer ever draws); a flowing light's
// missing trail rings are drawn transparent.
QByteArray shapesScene(std::vector<Shape::Kind> &kinds, std::vector<bool> &radial)
{
    // The number of paths is fixed here for the whole run, so the sample phase must give the
    // largest set of shapes. `kinds` and `radial` get one entry per shape, in slot order, and
    // should arrive empty; `radial` is true for linear gradients as well.
    const Shapes first = homeLayers(0.5, 1); // every trail ring present
    QByteArray qml = "import QtQuick\nimport QtQuick.Shapes\nItem {\n property real phase: 0\n property real pulse: 1\n"
                     " NumberAnimation on phase { from: 0; to: 1; duration: 8000; loops: Animation.Infinite }\n"
                     " SequentialAnimation on pulse { loops: Animation.Infinite\n"
                     "  NumberAnimation { from: 1; to: 1.1; duration: 3000; easing.type: Easing.InOutQuad }\n"
                     "  NumberAnimation { from: 1.1; to: 1; duration: 3000; easing.type: Easing.InOutQuad } }\n"
                     " Shape { anchors.fill: parent; antialiasing: true; layer.enabled: false\n";
    int k = 0;
    for (const Shape &s : first) {
        // Object names are the only link to ShapesDriver: s3 is the path, s3g its gradient, s3g0
        // and up the stops, s3a the arc, s3m and s3l the ends of a line. Renaming one here means
        // renaming it in the driver's constructor.
        const QByteArray id = "s" + QByteArray::number(k);
        kinds.push_back(s.kind);
        radial.push_back(s.paint.kind != Paint::Kind::Solid);
        // (A transparent fill colour would switch the fill gradient off too.)
        qml += "  ShapePath { objectName: '" + id + "'; strokeWidth: -1; strokeColor: 'transparent'; fillColor: '"
               + QByteArray(s.kind == Shape::Kind::Ring || s.kind == Shape::Kind::Line ? "transparent" : "white") + "'\n";
        // The focal point is kept on the centre, which makes the gradient concentric. Rings may
        // get a gradient here too, but their transparent fill keeps it from being drawn.
        if (s.paint.kind == Paint::Kind::Radial) {
            qml += "   fillGradient: RadialGradient { objectName: '" + id + "g'; centerRadius: " + QByteArray::number(s.paint.radius)
                   + "; centerX: " + QByteArray::number(s.paint.start.x()) + "; centerY: " + QByteArray::number(s.paint.start.y())
                   + "; focalX: " + QByteArray::number(s.paint.start.x()) + "; focalY: " + QByteArray::number(s.paint.start.y());
            for (size_t m = 0; m < s.paint.stops.size(); ++m)
                qml += "\n    GradientStop { objectName: '" + id + "g" + QByteArray::number(int(m)) + "'; position: "
                       + QByteArray::number(s.paint.stops[m].position) + "; color: '" + QColor::fromRgba(s.paint.stops[m].color).name(QColor::HexArgb).toLatin1() + "' }";
            qml += " }\n";
        } else if (s.paint.kind == Paint::Kind::Linear) {
            qml += "   fillGradient: LinearGradient { objectName: '" + id + "g'; x1: " + QByteArray::number(s.paint.start.x())
                   + "; y1: " + QByteArray::number(s.paint.start.y()) + "; x2: " + QByteArray::number(s.paint.end.x())
                   + "; y2: " + QByteArray::number(s.paint.end.y());
            for (size_t m = 0; m < s.paint.stops.size(); ++m)
                qml += "\n    GradientStop { objectName: '" + id + "g" + QByteArray::number(int(m)) + "'; position: "
                       + QByteArray::number(s.paint.stops[m].position) + "; color: '" + QColor::fromRgba(s.paint.stops[m].color).name(QColor::HexArgb).toLatin1() + "' }";
            qml += " }\n";
        }
        // The rectangle is written out in full because the driver never moves it. Lines and arcs
        // get only named elements, whose coordinates stay unset until the first apply().
        if (s.kind == Shape::Kind::Rect)
            qml += "   startX: 0; startY: 0; PathLine { x: 550; y: 0 } PathLine { x: 550; y: 750 } PathLine { x: 0; y: 750 } PathLine { x: 0; y: 0 }\n";
        else if (s.kind == Shape::Kind::Line)
            qml += "   PathMove { objectName: '" + id + "m' } PathLine { objectName: '" + id + "l' }\n";
        else
            qml += "   PathAngleArc { objectName: '" + id + "a'; startAngle: 0; sweepAngle: 360 }\n";
        qml += "  }\n";
        ++k;
    }
    qml += " }\n}\n";
    return qml;
}

// Sets the Shape's paths from the layers' shapes for the root's phase and pulse.
class ShapesDriver : public QObject {
public:
    // Looks up each slot's objects once, so that apply() does no searching per frame. The pointers
    // belong to the QML tree under `root`, which must outlive the driver. Names are matched whole,
    // so s1 does not find s10.
    ShapesDriver(QQuickItem *root, std::vector<Shape::Kind> kinds) : _root(root), _kinds(std::move(kinds))
    {
        for (size_t k = 0; k < _kinds.size(); ++k) {
            const QString id = QStringLiteral("s%1").arg(k);
            Slot slot;
            slot.path = root->findChild<QObject *>(id);
            slot.gradient = root->findChild<QObject *>(id + QLatin1Char('g'));
            // Stops are numbered from 0 without gaps, and the first missing number ends the list.
            // A solid paint has no gradient, so its list stays empty.
            for (int m = 0;; ++m) {
                QObject *stop = root->findChild<QObject *>(id + QLatin1Char('g') + QString::number(m));
                if (!stop)
                    break;
                slot.stops.push_back(stop);
            }
            slot.arc = root->findChild<QObject *>(id + QLatin1Char('a'));
            slot.move = root->findChild<QObject *>(id + QLatin1Char('m'));
            slot.line = root->findChild<QObject *>(id + QLatin1Char('l'));
            _slots.push_back(slot);
        }
    }
    void apply()
    {
        // Runs once per frame. `k` walks through the slots across all layers with no bounds check:
        // apart from the lights, a layer must yield as many shapes at every phase as it did when
        // the scene was built, or all later slots shift.
        const double phase = _root->property("phase").toDouble();
        const double pulse = _root->property("pulse").toDouble();
        size_t k = 0;
        auto put = [&](const Shapes &shapes) {
            for (const Shape &s : shapes)
                set(_slots[k++], s);
        };
        put(homeGradient(kWidth, kHeight));
        put(TechGridPainter{true, phase}.paint(kWidth, kHeight));
        put(ParticlesPainter{phase}.paint(kWidth, kHeight));
        // Each light has six slots: its ring and five trail rings, of which those
        // before the path's start are missing.
        const Shapes lights = FlowingLightPainter{phase}.paint(kWidth, kHeight);
        for (size_t i = 0; i < lights.size();) {
            // A stroke width of exactly 2 marks the ring that starts a light; other widths are its
            // trail. With base 10 and three trail rings, slots 10 to 13 are set, 14 and 15 hidden,
            // and the next light starts at 16. More than five trail rings would push the following
            // shapes out of step.
            const size_t base = k;
            set(_slots[k++], lights[i++]);
            while (i < lights.size() && lights[i].width != 2)
                set(_slots[k++], lights[i++]);
            for (; k < base + 6; ++k)
                hide(_slots[k]);
        }
        put(glowOrbs(phase, pulse, kWidth, kHeight));
    }

private:
    // The QML objects of one path. Pointers are null where the shape has no such part: `arc` is
    // for discs and rings, `move` and `line` for lines, and a rectangle has none of the three.
    struct Slot {
        QObject *path = nullptr;
        QObject *gradient = nullptr;
        std::vector<QObject *> stops;
        QObject *arc = nullptr;
        QObject *move = nullptr;
        QObject *line = nullptr;
    };
    // Leaves the arc where it was and only removes the stroke. set() writes both properties again
    // for a ring, so the slot shows up once its trail ring is back.
    static void hide(Slot &slot)
    {
        slot.path->setProperty("strokeColor", QColor(Qt::transparent));
        slot.path->setProperty("strokeWidth", -1);
    }
    static void set(Slot &slot, const Shape &s)
    {
        // The paint must be of the kind the slot was built with, since linear and radial gradients
        // have different property names and setProperty() raises no error for an unknown one.
        if (slot.gradient) {
            if (s.paint.kind == Paint::Kind::Radial) {
                slot.gradient->setProperty("centerX", s.paint.start.x());
                slot.gradient->setProperty("centerY", s.paint.start.y());
                slot.gradient->setProperty("focalX", s.paint.start.x());
                slot.gradient->setProperty("focalY", s.paint.start.y());
                slot.gradient->setProperty("centerRadius", s.paint.radius);
            } else {
                slot.gradient->setProperty("x1", s.paint.start.x());
                slot.gradient->setProperty("y1", s.paint.start.y());
                slot.gradient->setProperty("x2", s.paint.end.x());
                slot.gradient->setProperty("y2", s.paint.end.y());
            }
            // Stops can't be added later, so the shorter of the two lists decides; a stop left
            // over keeps its earlier position and colour.
            for (size_t m = 0; m < slot.stops.size() && m < s.paint.stops.size(); ++m) {
                slot.stops[m]->setProperty("position", s.paint.stops[m].position);
                slot.stops[m]->setProperty("color", QColor::fromRgba(s.paint.stops[m].color));
            }
        }
        const QColor solid = QColor::fromRgba(s.paint.color);
        switch (s.kind) {
        case Shape::Kind::Disc:
            if (!slot.gradient)
                slot.path->setProperty("fillColor", solid);
            break;
        case Shape::Kind::Ring:
            // The colour is sampled at the ring's rightmost point: centre (100, 50) and radius 20
            // give (120, 50). For a radial gradient with the same centre, that is the colour all
            // the way round.
            slot.path->setProperty("strokeWidth", s.width);
            // A stroke takes no gradient: the light's ring uses its colour at the ring.
            slot.path->setProperty("strokeColor", QColor::fromRgba(s.paint.colorAt(s.centre + QPointF(s.radius, 0))));
            break;
        case Shape::Kind::Line:
            // The single colour is taken at the middle of the dash: from (0, 40) to (30, 40) it is
            // read at (15, 40).
            slot.path->setProperty("strokeWidth", s.width);
            slot.path->setProperty("strokeColor", QColor::fromRgba(s.paint.colorAt((s.from + s.to) / 2)));
            slot.move->setProperty("x", s.from.x());
            slot.move->setProperty("y", s.from.y());
            slot.line->setProperty("x", s.to.x());
            slot.line->setProperty("y", s.to.y());
            // Lines and rectangles must leave here: their slots have no arc, and the code below
            // uses it unchecked.
            return;
        case Shape::Kind::Rect: return;
        }
        // Shared by discs and rings; equal radii keep the arc a circle.
        slot.arc->setProperty("centerX", s.centre.x());
        slot.arc->setProperty("centerY", s.centre.y());
        slot.arc->setProperty("radiusX", s.radius);
        slot.arc->setProperty("radiusY", s.radius);
    }

    // Not owned; the source of phase and pulse.
    QQuickItem *_root;
    // One entry per slot; its length tells the constructor how many names to look up.
    std::vector<Shape::Kind> _kinds;
    // Index k holds the objects named s<k>, in drawing order.
    std::vector<Slot> _slots;
};

QByteArray itemsScene()
{
    // One clock feeds the four moving layers, and the gradient gets no phase. The 8000 ms must
    // stay equal to the phase duration in the other two scenes for the figures to compare.
    return "import QtQuick\nimport Orvane\nItem {\n"
           " PhaseClock { id: clock; duration: 8000; pulsing: true }\n"
           " BackdropGradient { anchors.fill: parent }\n"
           " TechGridLayer { anchors.fill: parent; phase: clock.phase }\n"
           " TwinklingDotsLayer { anchors.fill: parent; phase: clock.phase }\n"
           " FlowingLightsLayer { anchors.fill: parent; phase: clock.phase }\n"
           " GlowOrbsLayer { anchors.fill: parent; phase: clock.phase; pulse: clock.pulse }\n"
           "}\n";
}

QByteArray paintedScene()
{
    QByteArray qml = "import QtQuick\nimport Bench\nItem {\n"
                     " property real phase: 0\n property real pulse: 1\n"
                     " NumberAnimation on phase { from: 0; to: 1; duration: 8000; loops: Animation.Infinite }\n"
                     " SequentialAnimation on pulse { loops: Animation.Infinite\n"
                     "  NumberAnimation { from: 1; to: 1.1; duration: 3000; easing.type: Easing.InOutQuad }\n"
                     "  NumberAnimation { from: 1.1; to: 1; duration: 3000; easing.type: Easing.InOutQuad } }\n";
    // Layer 0, the gradient, gets no phase or pulse and so isn't repainted for each frame, as the
    // others are.
    for (int layer = 0; layer < 5; ++layer)
        qml += " PaintedLayer { anchors.fill: parent; which: " + QByteArray::number(layer) + (layer ? "; phase: parent.phase; pulse: parent.pulse" : "") + " }\n";
    return qml + "}\n";
}

int runOne(const QString &mode, double seconds)
{
    // Has to come before the component is created, because the painted scene imports Bench.
    qmlRegisterType<PaintedLayer>("Bench", 1, 0, "PaintedLayer");
    QQuickView view;
    WindowSetup::prepareEngine(view.engine());
    QQmlComponent component(view.engine());
    std::vector<Shape::Kind> kinds;
    std::vector<bool> radial;
    // Building the shapes scene also fills `kinds`, which the driver needs below. A mode that is
    // neither painted nor shapes gets the geometry scene.
    component.setData(mode == QLatin1String("painted") ? paintedScene()
                      : mode == QLatin1String("shapes") ? shapesScene(kinds, radial)
                                                        : itemsScene(),
                      QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    // Null when the QML has errors or its root is no item.
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    // The first parent owns the object, the second places it in the window; without the second
    // nothing would be drawn.
    root->setParent(view.contentItem());
    root->setParentItem(view.contentItem());
    // The scenes' root items give no size of their own, and their layers fill the root, so they
    // would stay empty without this.
    root->setSize(QSizeF(kWidth, kHeight));
    std::unique_ptr<ShapesDriver> driver;
    if (mode == QLatin1String("shapes")) {
        driver = std::make_unique<ShapesDriver>(root, kinds);
        // The signal comes after the animations have advanced and before the scene is synchronised
        // for rendering, so the paths show this frame's phase, not the last one's. The cost of
        // updating them thus falls inside the measured time.
        QObject::connect(&view, &QQuickWindow::afterAnimating, &view, [&] { driver->apply(); });
    }
    view.resize(kWidth, kHeight);
    view.show();

    int frames = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { ++frames; }, Qt::DirectConnection);
    double cpu0 = 0;
    QElapsedTimer wall;
    int frames0 = 0;
    // One second to settle, then the measured stretch.
    QTimer::singleShot(1000, &view, [&] {
        cpu0 = cpuSeconds();
        frames0 = frames;
        wall.start();
    });
    // Both timers count from the same moment: 5 seconds give 6000 ms, of which the first 1000 are
    // warm-up. Figures are divided by the time really elapsed, as timers may fire late.
    QTimer::singleShot(int(1000 + seconds * 1000), &view, [&] {
        const double elapsed = double(wall.nsecsElapsed()) / 1e9;
        // For example, 2.5 s of CPU over 5 s with 300 frames prints 50.0 %, 60.0 frames/s and 8.33
        // ms. Several busy threads can take the percentage above 100. The lower bound of one frame
        // avoids dividing by zero when nothing was drawn.
        std::printf("%-9s CPU %6.1f %% of one core  %6.1f frames/s  %5.2f ms CPU per frame\n", qPrintable(mode),
                    100 * (cpuSeconds() - cpu0) / elapsed, (frames - frames0) / elapsed,
                    1000 * (cpuSeconds() - cpu0) / std::max(1, frames - frames0));
        // The figures are out before the optional screenshot, so its cost isn't in them.
        std::fflush(stdout);
        // BENCH_SHOTS=<folder>: what each path drew, for a person to compare.
        if (const QString dir = qEnvironmentVariable("BENCH_SHOTS"); !dir.isEmpty())
            view.grabWindow().save(dir + QStringLiteral("/backdrop_path_%1.png").arg(mode));
        QGuiApplication::quit();
    });
    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 4 && QByteArray(argv[1]) == "--run") {
        // Only the child opens a window; the parent gets by with a core application.
        QGuiApplication app(argc, argv);
        return runOne(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toDouble());
    }
    QCoreApplication app(argc, argv);
    const QString seconds = argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("5");
    std::printf("Home backdrop layers and glow orbs animating in a %d x %d window, %s s each\n", kWidth, kHeight, qPrintable(seconds));
    // The children write to the same output. If it is buffered, as in a pipe, the heading would
    // otherwise appear after their lines.
    std::fflush(stdout);
    for (const char *mode : {"painted", "geometry", "shapes"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run"), QString::fromLatin1(mode), seconds});
        // Waits without a time limit, so the modes run one at a time and don't compete for the
        // CPU. The result isn't looked at: a mode that fails leaves its message and the next one
        // still runs.
        child.waitForFinished(-1);
    }
    return 0;
}

#include "ui_backdrop_paths.moc"
