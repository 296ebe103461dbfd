/*
 * Shows a painted shadow as one textured node. The setters and size changes only schedule an
 * update; updatePaintNode then compares the wanted look with the last painted one and makes a new
 * texture when they differ. The offset is kept outside the look, so moving the shadow only moves
 * the node's rectangle.
 */
#include "ui/effects/soft_shadow.h"

#include <QQuickWindow>
#include <QSGImageNode>

// Without this flag the scene graph would not call updatePaintNode.
SoftShadow::SoftShadow(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

template <typename T> void SoftShadow::change(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT lookChanged();
    update();
}

void SoftShadow::setCornerRadius(qreal radius) { change(_look.cornerRadius, double(radius)); }
void SoftShadow::setColor(const QColor &color) { change(_look.color, color); }
void SoftShadow::setBlur(qreal blur) { change(_look.blur, double(blur)); }
void SoftShadow::setSpread(qreal spread) { change(_look.spread, double(spread)); }
void SoftShadow::setHorizontalOffset(qreal offset) { change(_offset.rx(), offset); }
void SoftShadow::setVerticalOffset(qreal offset) { change(_offset.ry(), offset); }

void SoftShadow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *SoftShadow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    SoftShadowLook look = _look;
    look.size = size();
    look.dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    auto *node = static_cast<QSGImageNode *>(old);
    if (!node || look != _painted) {
        const QImage picture = paintSoftShadow(look);
        if (picture.isNull() || !window()) {
            delete node;
            _painted = {};
            return nullptr;
        }
        if (!node) {
            node = window()->createImageNode();
            // With ownership the node deletes its former texture when a new one is set, and the
            // last one with itself.
            node->setOwnsTexture(true);
            node->setFiltering(QSGTexture::Linear);
        }
        node->setTexture(window()->createTextureFromImage(picture, QQuickWindow::TextureHasAlphaChannel));
        _painted = look;
    }
    // The picture reaches beyond the rectangle by its margin, moved by the offset.
    const double margin = look.marginPixels() / look.dpr;
    // The margin comes from the rounded pixel count, not from the blur, to match the texture: blur
    // 10 at ratio 1.25 gives 13 pixels, hence 10.4 points.
    node->setRect(QRectF(_offset.x() - margin, _offset.y() - margin, width() + 2 * margin, height() + 2 * margin));
    return node;
}
