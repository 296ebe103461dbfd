#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// Easing curves as functions of a controller's value (the singleton "AnimationCurves"),
// for views whose one clock drives several curves and runs forwards and backwards: a
// value mapped through the curve at every frame retraces the same path in reverse.
//
// The same curves as easing settings for the views' own animations (elasticOutCurve),
// so every elastic pop-in of the program has one period.
class AnimationCurves : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QEasingCurve elasticOutCurve READ elasticOutCurve CONSTANT)

public:
    explicit AnimationCurves(QObject *parent = nullptr);

    // The elastic curve's period, as a share of the run.
    static constexpr double elasticPeriod = 0.4;

    // Overshoots and settles on 1: 2^(-10t) sin((t - period/4) 2pi / period) + 1.
    Q_INVOKABLE static double elasticOut(double t);
    // elasticOut as an easing setting (amplitude 1, the period above).
    static QEasingCurve elasticOutCurve();
    // Slow at both ends: the cubic with control points (0.42, 0) and (0.58, 1).
    Q_INVOKABLE double easeInOut(double t) const { return _easeInOut.valueForProgress(t); }

private:
    QEasingCurve _easeInOut{QEasingCurve::BezierSpline};
};
