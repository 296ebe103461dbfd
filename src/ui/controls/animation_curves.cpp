/*
 * Builds cubic easing settings and gives the elastic curve both as a formula and as a setting,
 * with one shared period.
 */
#include "ui/controls/animation_curves.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

AnimationCurves::AnimationCurves(QObject *parent) : QObject(parent) {}

QEasingCurve AnimationCurves::cubic(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
    return curve;
}

double AnimationCurves::elasticOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    // Keeps the ends exact: at t = 1 the formula gives about 1.00098, as 2^-10 is left over.
    if (t == 0.0 || t == 1.0)
        return t;
    constexpr double period = elasticPeriod;
    // A shift of 0.1 starts the sine at -1, so the curve leaves from 0.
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
