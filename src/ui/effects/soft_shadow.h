#pragma once

#include "ui/effects/soft_shadow_picture.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The soft shadow of a still rounded rectangle (a card, a round button's face), laid
// under it: fill the rectangle's place with it and give the same corner radius. It is
// painted once for its size and colours and drawn as one picture, so a frame costs a
// textured quad where a live blur costs two shader passes and their textures.
class SoftShadow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY lookChanged)
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY lookChanged)
    Q_PROPERTY(qreal horizontalOffset READ horizontalOffset WRITE setHorizontalOffset NOTIFY lookChanged)
    Q_PROPERTY(qreal verticalOffset READ verticalOffset WRITE setVerticalOffset NOTIFY lookChanged)

public:
    explicit SoftShadow(QQuickItem *parent = nullptr);

    qreal cornerRadius() const { return _look.cornerRadius; }
    void setCornerRadius(qreal radius);
    QColor color() const { return _look.color; }
    void setColor(const QColor &color);
    qreal blur() const { return _look.blur; }
    void setBlur(qreal blur);
    qreal spread() const { return _look.spread; }
    void setSpread(qreal spread);
    qreal horizontalOffset() const { return _offset.x(); }
    void setHorizontalOffset(qreal offset);
    qreal verticalOffset() const { return _offset.y(); }
    void setVerticalOffset(qreal offset);

Q_SIGNALS:
    void lookChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    template <typename T> void change(T &field, const T &value);

    SoftShadowLook _look;
    QPointF _offset;
    SoftShadowLook _painted; // the look of the picture the node holds
};
