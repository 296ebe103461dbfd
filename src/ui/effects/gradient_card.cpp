/*
 * Paints a rounded rectangle with a diagonal gradient, and asks for a repaint when a setter
 * changes the radius or the stops.
 */
#include "ui/effects/gradient_card.h"

#include <QLinearGradient>
#include <QPainter>

GradientCard::GradientCard(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void GradientCard::setRadius(qreal radius)
{
    if (qFuzzyCompare(_radius, radius))
        return;
    _radius = radius;
    Q_EMIT lookChanged();
    update();
}

void GradientCard::setStops(const QVariantList &stops)
{
    if (_stops == stops)
        return;
    _stops = stops;
    Q_EMIT lookChanged();
    update();
}

void GradientCard::paint(QPainter *painter)
{
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    // Steps through whole pairs, so a trailing position without a colour is ignored.
    for (qsizetype i = 0; i + 1 < _stops.size(); i += 2)
        gradient.setColorAt(std::clamp(_stops[i].toReal(), 0.0, 1.0), _stops[i + 1].value<QColor>());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    // Keeps corners from overlapping: radius 40 on a 100 × 50 card becomes 25.
    const qreal r = std::min({_radius, width() / 2, height() / 2});
    painter->drawRoundedRect(QRectF(0, 0, width(), height()), r, r);
}
