#include "ui/pages/agreement/text_link_geometry.h"

#include <QQuickItem>

QRectF TextLinkGeometry::linkRect(QQuickItem *text, const QString &href) const
{
    if (!text || href.isEmpty())
        return {};
    const qreal height = text->property("contentHeight").toReal();
    const qreal width = text->width();
    if (height <= 0 || width <= 0)
        return {};
    // A rich text's line count is not its lines on screen: probe the whole text on a
    // fine grid (finer than a letter) and take the box round every hit.
    constexpr qreal stepX = 2;
    constexpr qreal stepY = 3;
    QRectF found;
    for (qreal y = stepY / 2; y < height; y += stepY) {
        for (qreal x = stepX / 2; x < width; x += stepX) {
            QString at;
            QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, at), Q_ARG(qreal, x), Q_ARG(qreal, y));
            if (at == href)
                found |= QRectF(x - stepX / 2, y - stepY / 2, stepX, stepY);
        }
    }
    return found;
}
