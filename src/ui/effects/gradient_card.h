#pragma once

#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A still rounded rectangle filled with a linear gradient from its top-left corner to
// its bottom-right one (the account card). Painted once for its size, antialiased, and
// drawn as one picture: no mask and gradient shader passes for a card that never
// changes.
class GradientCard : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)
    // The gradient's stops, as pairs: position (0 to 1), colour, position, colour, …
    Q_PROPERTY(QVariantList stops READ stops WRITE setStops NOTIFY lookChanged)

public:
    explicit GradientCard(QQuickItem *parent = nullptr);

    qreal radius() const { return _radius; }
    void setRadius(qreal radius);
    QVariantList stops() const { return _stops; }
    void setStops(const QVariantList &stops);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void lookChanged();

private:
    qreal _radius = 0;
    QVariantList _stops;
};
