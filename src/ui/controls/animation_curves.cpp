#include "ui/controls/animation_curves.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

AnimationCurves::AnimationCurves(QObject *parent) : QObject(parent)
{
    _easeInOut.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
}

double AnimationCurves::elasticOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0.0 || t == 1.0)
        return t;
    constexpr double period = elasticPeriod;
    constexpr double shift = period / 4.0;
    return std::pow(2.0, -10.0 * t) * std::sin((t - shift) * (2.0 * std::numbers::pi) / period) + 1.0;
}

QEasingCurve AnimationCurves::elasticOutCurve()
{
    QEasingCurve curve(QEasingCurve::OutElastic);
    curve.setAmplitude(1.0);
    curve.setPeriod(elasticPeriod);
    return curve;
}
