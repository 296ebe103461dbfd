#pragma once

// The backdrop layers as Qt Quick items. Each draws what its painter function in
// backdrop_painters.h returns for its current values, again on every change of them.
//
// Drawing path, chosen by measurement (bench/ui_backdrop_paths.cpp: the four dark
// home layers and the glow orbs animating in a 550 × 750 window, Xvfb with Mesa's
// software OpenGL, 2 CPUs; CPU time of the process, all threads, per second of wall
// time over 5 s, and per frame drawn):
//   (a) QQuickPaintedItem + antialiased QPainter   106-162 %  44-65 frames/s  24-26 ms/frame
//   (b) scene-graph geometry with vertex colours    23-32 %  62.5 frames/s   3.7-5 ms/frame
//   (c) Qt Quick Shapes, paths set each frame       88-111 %  157-177 frames/s  5.6-6.3 ms/frame
// (a) rasterises five window-sized images on the CPU and uploads them every frame;
// (c) re-triangulates every changed path on the CPU (and here drew more frames than
// the display's rate).
// The items use (b): one QSGGeometryNode per layer holding triangles whose vertex
// colours carry the gradients (a gradient disc is concentric rings at its stops, a
// gradient rectangle is cut into bands at its stops), with a one-pixel fringe that
// fades to transparent for antialiasing.

#include "ui/effects/backdrop_painters.h"

#include <QColor>
#include <QQuickItem>
#include <QSGGeometry>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace Backdrop {

using Vertex = QSGGeometry::ColoredPoint2D;

// Appends the triangles (three vertices each, premultiplied colours) that draw
// `shapes` in order.
void tessellate(const Shapes &shapes, std::vector<Vertex> &out);

} // namespace Backdrop

// What every layer shares: the animation values it is drawn for. A layer ignores the
// values it does not use.
class BackdropLayer : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(qreal phase READ phase WRITE setPhase NOTIFY phaseChanged)
    Q_PROPERTY(qreal pulse READ pulse WRITE setPulse NOTIFY pulseChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    explicit BackdropLayer(QQuickItem *parent = nullptr);

    qreal phase() const { return _phase; }
    void setPhase(qreal phase);
    qreal pulse() const { return _pulse; }
    void setPulse(qreal pulse);
    bool dark() const { return _dark; }
    void setDark(bool dark);

    // The shapes for the current values and size.
    virtual Backdrop::Shapes shapes() const = 0;

Q_SIGNALS:
    void phaseChanged();
    void pulseChanged();
    void darkChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    qreal _phase = 0;
    qreal _pulse = 1;
    bool _dark = true;
    std::vector<Backdrop::Vertex> _vertices; // reused from frame to frame
};

// The water ripple of the connect button: `phase` is its t, `color` and `count` as
// given.
class WaterRippleLayer : public BackdropLayer {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)

public:
    using BackdropLayer::BackdropLayer;
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    int count() const { return _count; }
    void setCount(int count);
    Backdrop::Shapes shapes() const override;

Q_SIGNALS:
    void colorChanged();
    void countChanged();

private:
    QColor _color = QColor::fromRgba(Backdrop::kSteelBlue);
    int _count = 3;
};

// The scan dashes (cyan when `dark`, steel blue otherwise).
class TechGridLayer : public BackdropLayer {
    Q_OBJECT
    QML_ELEMENT
public:
    using BackdropLayer::BackdropLayer;
    Backdrop::Shapes shapes() const override;
};

// The six twinkling dots.
class TwinklingDotsLayer : public BackdropLayer {
    Q_OBJECT
    QML_ELEMENT
public:
    using BackdropLayer::BackdropLayer;
    Backdrop::Shapes shapes() const override;
};

// The three flowing lights and their trails.
class FlowingLightsLayer : public BackdropLayer {
    Q_OBJECT
    QML_ELEMENT
public:
    using BackdropLayer::BackdropLayer;
    Backdrop::Shapes shapes() const override;
};

// The light sweeping across the connect button's face: `phase` is the band's place,
// -2 to 2.
class ShimmerLayer : public BackdropLayer {
    Q_OBJECT
    QML_ELEMENT
public:
    using BackdropLayer::BackdropLayer;
    Backdrop::Shapes shapes() const override;
};

// The home screen's three glow orbs (phase and pulse).
class GlowOrbsLayer : public BackdropLayer {
    Q_OBJECT
    QML_ELEMENT
public:
    using BackdropLayer::BackdropLayer;
    Backdrop::Shapes shapes() const override;
};

// The node screen's drifting particles and blurred blobs, in the palette's colours.
class DriftingParticlesLayer : public BackdropLayer {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor surfaceColor READ surfaceColor WRITE setSurfaceColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor fontColor READ fontColor WRITE setFontColor NOTIFY colorsChanged)

public:
    using BackdropLayer::BackdropLayer;
    QColor surfaceColor() const { return _surface; }
    void setSurfaceColor(const QColor &color);
    QColor fontColor() const { return _font; }
    void setFontColor(const QColor &color);
    Backdrop::Shapes shapes() const override;

Q_SIGNALS:
    void colorsChanged();

private:
    QColor _surface = QColor::fromRgba(0xFF1A1F2E);
    QColor _font = QColor::fromRgba(0xFFE0E6ED);
};

// A picture of dots (an SVG of circles) tinted `color`, fitted into the item keeping its
// proportions and centred: the home screen's map. Each dot is a small square of one
// antialiased dot picture (painted once for the size and colour), so a frame blends
// the dots' few thousand pixels in a few hundred triangles, not the picture's whole
// rectangle through a colouring shader. The dots are drawn at the first dot's size
// and opacity (the map's are all alike).
class DotMapLayer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int count READ count NOTIFY sourceChanged)

public:
    explicit DotMapLayer(QQuickItem *parent = nullptr);
    QUrl source() const { return _source; }
    void setSource(const QUrl &source);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    // How many dots the picture has (none when it could not be read).
    int count() const { return int(_picture.dots.size()); }

Q_SIGNALS:
    void sourceChanged();
    void colorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    QUrl _source;
    QColor _color = Qt::white;
    DotPicture _picture;
    bool _spriteStale = true; // the dot picture to paint again (size or colour changed)
};

// A still diagonal gradient over the whole item: the home screen's (dark only) or the
// node screen's (dark or light).
class BackdropGradient : public BackdropLayer {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Screen screen READ screen WRITE setScreen NOTIFY screenChanged)

public:
    enum class Screen { Home, NodeSelection };
    Q_ENUM(Screen)

    using BackdropLayer::BackdropLayer;
    Screen screen() const { return _screen; }
    void setScreen(Screen screen);
    Backdrop::Shapes shapes() const override;

Q_SIGNALS:
    void screenChanged();

private:
    Screen _screen = Screen::Home;
};
