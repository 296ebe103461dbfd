#include "ui/effects/backdrop_items.h"

#include "logic/base/logger.h"

#include <QFile>
#include <QPainter>
#include <QQmlFile>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGTextureMaterial>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>

namespace Backdrop {

namespace {

// Half the width of the antialiasing fringe, in points.
constexpr double kFringe = 0.5;

struct Rgba {
    uchar r, g, b, a;
};

// `argb` times `coverage`, premultiplied, as the vertex-colour material expects.
Rgba premultiplied(quint32 argb, double coverage)
{
    const double a = double(argb >> 24) / 255.0 * coverage;
    auto ch = [a](quint32 v) { return uchar(std::lround(double(v & 0xFF) * a)); };
    return {ch(argb >> 16), ch(argb >> 8), ch(argb), uchar(std::lround(a * 255.0))};
}

Vertex vertex(QPointF p, Rgba c)
{
    Vertex v;
    v.set(float(p.x()), float(p.y()), c.r, c.g, c.b, c.a);
    return v;
}

// A paint whose colour depends on the distance from `centre` only: one colour per
// ring of a circle.
bool isConcentric(const Paint &paint, QPointF centre)
{
    return paint.kind == Paint::Kind::Solid || (paint.kind == Paint::Kind::Radial && paint.start == centre);
}

// How many straight segments make a circle of radius `outer` look round: about 3
// points each on a hard edge, 12 on one that has faded out (the glow orbs and blobs).
// Every triangle costs the software rasteriser a set-up, so no more than needed.
int circleSegments(double outer, bool soft)
{
    return std::clamp(int(std::ceil(2 * std::numbers::pi * outer / (soft ? 12 : 3))), 8, 64);
}

// The direction of the k-th of n points around a circle.
QPointF circlePoint(int k, int n)
{
    const double angle = 2 * std::numbers::pi * (k % n) / n;
    return {std::cos(angle), std::sin(angle)};
}

// A circle drawn as concentric rings: `profile` lists (radius, coverage) from the
// inside out; a first radius of 0 makes a fan around the centre.
void appendCircle(const Shape &s, const std::vector<std::pair<double, double>> &profile, std::vector<Vertex> &out)
{
    const double outer = profile.back().first;
    if (outer <= 0)
        return;
    const bool soft = s.paint.kind == Paint::Kind::Radial && !s.paint.stops.empty() && (s.paint.stops.back().color >> 24) == 0
                      && s.paint.radius <= outer;
    const int n = circleSegments(outer, soft);
    const bool concentric = isConcentric(s.paint, s.centre);
    const size_t rings = profile.size();
    // Ring-major table of the points and their colours.
    std::vector<QPointF> dirs(size_t(n) + 1);
    for (int k = 0; k <= n; ++k)
        dirs[size_t(k)] = circlePoint(k, n);
    auto colourAt = [&](size_t ring, QPointF p) {
        const auto &[radius, coverage] = profile[ring];
        const quint32 c = concentric ? s.paint.colorAt(s.centre + QPointF(radius, 0)) : s.paint.colorAt(p);
        return premultiplied(c, coverage);
    };
    std::vector<Vertex> previous(size_t(n) + 1);
    std::vector<Vertex> current(size_t(n) + 1);
    for (size_t ring = 0; ring < rings; ++ring) {
        const double radius = profile[ring].first;
        Rgba same{};
        if (concentric)
            same = colourAt(ring, s.centre);
        for (int k = 0; k <= n; ++k) {
            const QPointF p = s.centre + radius * dirs[size_t(k)];
            current[size_t(k)] = vertex(p, concentric ? same : colourAt(ring, p));
        }
        if (ring > 0) {
            const bool fan = profile[ring - 1].first <= 0;
            for (int k = 0; k < n; ++k) {
                const Vertex &a = previous[size_t(k)];
                const Vertex &b = previous[size_t(k) + 1];
                const Vertex &c = current[size_t(k)];
                const Vertex &d = current[size_t(k) + 1];
                if (fan) {
                    out.insert(out.end(), {a, c, d});
                } else {
                    out.insert(out.end(), {a, c, d, a, d, b});
                }
            }
        }
        std::swap(previous, current);
    }
}

// The part of the convex polygon `poly` where f(p) >= 0, for an affine f.
template <typename F>
std::vector<QPointF> clip(const std::vector<QPointF> &poly, F f)
{
    std::vector<QPointF> out;
    for (size_t i = 0; i < poly.size(); ++i) {
        const QPointF &a = poly[i];
        const QPointF &b = poly[(i + 1) % poly.size()];
        const double fa = f(a), fb = f(b);
        if (fa >= 0)
            out.push_back(a);
        if ((fa >= 0) != (fb >= 0))
            out.push_back(a + (fa / (fa - fb)) * (b - a));
    }
    return out;
}

// The convex polygon `poly` filled with `paint` at `coverage`: one colour, or for a
// linear gradient bands between the stops' lines, within each of which the colour is
// linear, which is what the triangles interpolate.
void appendBands(const std::vector<QPointF> &poly, const Paint &paint, double coverage, std::vector<Vertex> &out)
{
    auto fan = [&](const std::vector<QPointF> &part) {
        for (size_t i = 1; i + 1 < part.size(); ++i) {
            for (const QPointF &p : {part[0], part[i], part[i + 1]})
                out.push_back(vertex(p, premultiplied(paint.colorAt(p), coverage)));
        }
    };
    if (paint.kind != Paint::Kind::Linear || paint.stops.empty()) {
        fan(poly);
        return;
    }
    const QPointF axis = paint.end - paint.start;
    const double len2 = QPointF::dotProduct(axis, axis);
    auto along = [&](QPointF p) { return len2 > 0 ? QPointF::dotProduct(p - paint.start, axis) / len2 : 0; };
    const Stops &stops = paint.stops;
    const double inf = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i <= stops.size(); ++i) {
        const double lo = i == 0 ? -inf : stops[i - 1].position;
        const double hi = i == stops.size() ? inf : stops[i].position;
        if (hi <= lo)
            continue;
        std::vector<QPointF> band = poly;
        if (lo > -inf)
            band = clip(band, [&](QPointF p) { return along(p) - lo; });
        if (hi < inf && band.size() >= 3)
            band = clip(band, [&](QPointF p) { return hi - along(p); });
        if (band.size() >= 3)
            fan(band);
    }
}

void appendRect(const Shape &s, std::vector<Vertex> &out)
{
    appendBands({s.rect.topLeft(), s.rect.topRight(), s.rect.bottomRight(), s.rect.bottomLeft()}, s.paint, 1, out);
}

void appendDisc(const Shape &s, std::vector<Vertex> &out)
{
    if (s.radius <= 0)
        return;
    std::vector<std::pair<double, double>> profile;
    // A dot smaller than the fringe is drawn fainter instead of smaller.
    const double coverage = std::min(1.0, s.radius / kFringe);
    profile.push_back({0, coverage});
    const double edge = std::max(0.0, s.radius - kFringe);
    if (s.paint.kind == Paint::Kind::Linear && !s.paint.stops.empty() && edge > 0) {
        // Across the gradient: the inside cut into bands at the stops, then the fringe.
        const int n = circleSegments(s.radius + kFringe, false);
        std::vector<QPointF> inside(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            inside[size_t(k)] = s.centre + edge * circlePoint(k, n);
        appendBands(inside, s.paint, coverage, out);
        appendCircle(s, {{edge, coverage}, {s.radius + kFringe, 0}}, out);
        return;
    }
    if (s.paint.kind == Paint::Kind::Radial && s.paint.start == s.centre) {
        // A ring at each stop, so the gradient between rings is exact.
        for (const GradientStop &stop : s.paint.stops) {
            const double r = stop.position * s.paint.radius;
            if (r > 0 && r < std::min(edge, s.paint.radius))
                profile.push_back({r, coverage});
        }
    }
    const bool fadedOut = s.paint.kind == Paint::Kind::Radial && s.paint.start == s.centre && s.paint.radius <= s.radius
                          && !s.paint.stops.empty() && (s.paint.stops.back().color >> 24) == 0;
    if (fadedOut) {
        profile.push_back({s.paint.radius, coverage}); // already transparent at its edge: no fringe
    } else {
        if (edge > 0)
            profile.push_back({edge, coverage});
        profile.push_back({s.radius + kFringe, 0});
    }
    appendCircle(s, profile, out);
}

void appendRing(const Shape &s, std::vector<Vertex> &out)
{
    const double half = s.width / 2;
    const double inner = s.radius - half;
    const double outer = s.radius + half;
    if (outer <= 0)
        return;
    std::vector<std::pair<double, double>> profile;
    if (inner - kFringe > 0)
        profile.push_back({inner - kFringe, 0});
    else
        profile.push_back({0, 0}); // a ring too small to have a hole: fades in from the centre
    profile.push_back({std::max(0.0, inner + kFringe), 1});
    if (outer - kFringe > inner + kFringe)
        profile.push_back({outer - kFringe, 1});
    profile.push_back({outer + kFringe, 0});
    appendCircle(s, profile, out);
}

void appendLine(const Shape &s, std::vector<Vertex> &out)
{
    const QPointF axis = s.to - s.from;
    const double len = std::hypot(axis.x(), axis.y());
    if (len <= 0)
        return;
    const QPointF dir = axis / len;
    const QPointF normal(-dir.y(), dir.x());
    // Cuts along the line at the gradient's stops, so the colour between cuts is exact.
    std::vector<double> cuts{0, 1};
    if (s.paint.kind == Paint::Kind::Linear) {
        for (const GradientStop &stop : s.paint.stops) {
            const QPointF at = s.paint.start + stop.position * (s.paint.end - s.paint.start);
            const double u = QPointF::dotProduct(at - s.from, axis) / (len * len);
            if (u > 0 && u < 1)
                cuts.push_back(u);
        }
        std::sort(cuts.begin(), cuts.end());
    }
    const double half = s.width / 2;
    const double offsets[4] = {-(half + kFringe), -std::max(0.0, half - kFringe), std::max(0.0, half - kFringe), half + kFringe};
    const double coverage[4] = {0, 1, 1, 0};
    // A line thinner than the fringe keeps its ink: fainter, not thinner.
    const double ink = std::min(1.0, s.width / (2 * kFringe));
    std::vector<Vertex> previous(4), current(4);
    for (size_t c = 0; c < cuts.size(); ++c) {
        const QPointF centre = s.from + cuts[c] * axis;
        const quint32 colour = s.paint.colorAt(centre);
        for (int k = 0; k < 4; ++k)
            current[size_t(k)] = vertex(centre + offsets[k] * normal, premultiplied(colour, coverage[k] * ink));
        if (c > 0) {
            for (int k = 0; k < 3; ++k) {
                const Vertex &a = previous[size_t(k)], &b = previous[size_t(k) + 1];
                const Vertex &p = current[size_t(k)], &q = current[size_t(k) + 1];
                out.insert(out.end(), {a, p, q, a, q, b});
            }
        }
        std::swap(previous, current);
    }
}

} // namespace

void tessellate(const Shapes &shapes, std::vector<Vertex> &out)
{
    for (const Shape &s : shapes) {
        switch (s.kind) {
        case Shape::Kind::Disc: appendDisc(s, out); break;
        case Shape::Kind::Ring: appendRing(s, out); break;
        case Shape::Kind::Line: appendLine(s, out); break;
        case Shape::Kind::Rect: appendRect(s, out); break;
        }
    }
}

} // namespace Backdrop

// ---- BackdropLayer ----

BackdropLayer::BackdropLayer(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void BackdropLayer::setPhase(qreal phase)
{
    if (_phase == phase)
        return;
    _phase = phase;
    update();
    Q_EMIT phaseChanged();
}

void BackdropLayer::setPulse(qreal pulse)
{
    if (_pulse == pulse)
        return;
    _pulse = pulse;
    update();
    Q_EMIT pulseChanged();
}

void BackdropLayer::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    update();
    Q_EMIT darkChanged();
}

void BackdropLayer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *BackdropLayer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = new QSGGeometryNode;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    _vertices.clear();
    bool opaque = false;
    if (width() > 0 && height() > 0) {
        const Backdrop::Shapes list = shapes();
        opaque = Backdrop::opaque(list);
        Backdrop::tessellate(list, _vertices);
    }
    // Opaque layers (the still gradients) are drawn without blending, and the scene
    // graph skips what lies under them.
    node->material()->setFlag(QSGMaterial::Blending, !opaque);
    QSGGeometry *geometry = node->geometry();
    geometry->allocate(int(_vertices.size()));
    if (!_vertices.empty())
        std::memcpy(geometry->vertexDataAsColoredPoint2D(), _vertices.data(), _vertices.size() * sizeof(Backdrop::Vertex));
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

// ---- the layers ----

void WaterRippleLayer::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    update();
    Q_EMIT colorChanged();
}

void WaterRippleLayer::setCount(int count)
{
    if (_count == count)
        return;
    _count = count;
    update();
    Q_EMIT countChanged();
}

Backdrop::Shapes WaterRippleLayer::shapes() const
{
    return Backdrop::WaterRipplePainter{phase(), _count, _color.rgba()}.paint(width(), height());
}

DotMapLayer::DotMapLayer(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void DotMapLayer::setSource(const QUrl &source)
{
    if (_source == source)
        return;
    _source = source;
    QFile file(QQmlFile::urlToLocalFileOrQrc(source));
    _picture = file.open(QIODevice::ReadOnly) ? DotPicture::parse(file.readAll()) : DotPicture{};
    if (_picture.isEmpty() && !source.isEmpty())
        logger.warning(QStringLiteral("no dots in the picture ") + source.toString());
    _spriteStale = true;
    update();
    Q_EMIT sourceChanged();
}

void DotMapLayer::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    _spriteStale = true;
    update();
    Q_EMIT colorChanged();
}

void DotMapLayer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        _spriteStale = true;
        update();
    }
}

// The dot is painted in device pixels: on a screen of another density, again.
void DotMapLayer::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemDevicePixelRatioHasChanged) {
        _spriteStale = true;
        update();
    }
}

namespace {

// One dot of `radius` (device pixels) in `color`, antialiased, centred in a square
// with a pixel of room around it.
QImage dotSprite(double radius, const QColor &color)
{
    const int side = int(std::ceil(2 * radius)) + 2;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(side / 2.0, side / 2.0), radius, radius);
    return image;
}

// The dots' squares, their texture material and the dot picture it samples, which the
// node owns (a material does not own its texture).
class DotMapNode : public QSGGeometryNode {
public:
    DotMapNode() : _geometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0)
    {
        _geometry.setDrawingMode(QSGGeometry::DrawTriangles);
        setGeometry(&_geometry);
        _material.setFiltering(QSGTexture::Linear);
        _material.setFlag(QSGMaterial::Blending);
        setMaterial(&_material);
    }
    QSGTexture *sprite() const { return _sprite.get(); }
    void setSprite(QSGTexture *texture)
    {
        _sprite.reset(texture);
        _material.setTexture(texture);
        markDirty(QSGNode::DirtyMaterial);
    }

private:
    QSGGeometry _geometry;
    QSGTextureMaterial _material;
    std::unique_ptr<QSGTexture> _sprite;
};

} // namespace

QSGNode *DotMapLayer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const Backdrop::Shapes dots = Backdrop::dots(_picture, _color.rgba(), width(), height());
    if (dots.empty() || !window()) {
        delete old;
        return nullptr;
    }
    auto *node = static_cast<DotMapNode *>(old);
    if (!node)
        node = new DotMapNode;
    // The picture is painted at the screen's pixel size, as the dot will be seen.
    const double dpr = window()->effectiveDevicePixelRatio();
    if (_spriteStale || !node->sprite()) {
        const QColor tint = QColor::fromRgba(dots.front().paint.color);
        node->setSprite(window()->createTextureFromImage(dotSprite(dots.front().radius * dpr, tint),
                                                         QQuickWindow::TextureHasAlphaChannel));
        _spriteStale = false;
    }
    const double half = node->sprite()->textureSize().width() / dpr / 2;
    QSGGeometry *geometry = node->geometry();
    geometry->allocate(int(dots.size()) * 6);
    QSGGeometry::TexturedPoint2D *v = geometry->vertexDataAsTexturedPoint2D();
    for (const Backdrop::Shape &dot : dots) {
        const float l = float(dot.centre.x() - half), r = float(dot.centre.x() + half);
        const float t = float(dot.centre.y() - half), b = float(dot.centre.y() + half);
        v[0].set(l, t, 0, 0);
        v[1].set(r, t, 1, 0);
        v[2].set(l, b, 0, 1);
        v[3].set(r, t, 1, 0);
        v[4].set(r, b, 1, 1);
        v[5].set(l, b, 0, 1);
        v += 6;
    }
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

Backdrop::Shapes TechGridLayer::shapes() const
{
    return Backdrop::TechGridPainter{dark(), phase()}.paint(width(), height());
}

Backdrop::Shapes TwinklingDotsLayer::shapes() const
{
    return Backdrop::ParticlesPainter{phase()}.paint(width(), height());
}

Backdrop::Shapes FlowingLightsLayer::shapes() const
{
    return Backdrop::FlowingLightPainter{phase()}.paint(width(), height());
}

Backdrop::Shapes ShimmerLayer::shapes() const
{
    return Backdrop::shimmer(phase(), width(), height());
}

Backdrop::Shapes GlowOrbsLayer::shapes() const
{
    return Backdrop::glowOrbs(phase(), pulse(), width(), height());
}

void DriftingParticlesLayer::setSurfaceColor(const QColor &color)
{
    if (_surface == color)
        return;
    _surface = color;
    update();
    Q_EMIT colorsChanged();
}

void DriftingParticlesLayer::setFontColor(const QColor &color)
{
    if (_font == color)
        return;
    _font = color;
    update();
    Q_EMIT colorsChanged();
}

Backdrop::Shapes DriftingParticlesLayer::shapes() const
{
    return Backdrop::ParticlePainter{phase(), dark(), _surface.rgba(), _font.rgba()}.paint(width(), height());
}

void BackdropGradient::setScreen(Screen screen)
{
    if (_screen == screen)
        return;
    _screen = screen;
    update();
    Q_EMIT screenChanged();
}

Backdrop::Shapes BackdropGradient::shapes() const
{
    if (_screen == Screen::Home)
        return Backdrop::homeGradient(width(), height());
    return Backdrop::nodeGradient(dark(), width(), height());
}
