#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// Easing curves as functions of a controller's value (the singleton "AnimationCurves"),
// for views whose one clock drives several curves and runs forwards and backwards: a
// value mapped through the curve at every frame retraces the same path in reverse.
//
// The same curves, and the other cubic curves of the program, as easing settings for the
// views' own animations: every elastic pop-in has one period, every ease one shape.
class AnimationCurves : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QEasingCurve elasticOutCurve READ elasticOutCurve CONSTANT)
    Q_PROPERTY(QEasingCurve easeInOutCurve READ easeInOutCurve CONSTANT)
    Q_PROPERTY(QEasingCurve easeOutCurve READ easeOutCurve CONSTANT)
    Q_PROPERTY(QEasingCurve easeOutCubicCurve READ easeOutCubicCurve CONSTANT)
    Q_PROPERTY(QEasingCurve easeOutQuartCurve READ easeOutQuartCurve CONSTANT)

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
    // easeInOut as an easing setting.
    static QEasingCurve easeInOutCurve() { return cubic(0.42, 0.0, 0.58, 1.0); }
    // Fast start, slow end: (0, 0), (0.58, 1).
    static QEasingCurve easeOutCurve() { return cubic(0.0, 0.0, 0.58, 1.0); }
    // Entrances: (0.215, 0.61), (0.355, 1) and the steeper (0.165, 0.84), (0.44, 1).
    static QEasingCurve easeOutCubicCurve() { return cubic(0.215, 0.61, 0.355, 1.0); }
    static QEasingCurve easeOutQuartCurve() { return cubic(0.165, 0.84, 0.44, 1.0); }

private:
    // The cubic from (0, 0) to (1, 1) with the two control points given.
    static QEasingCurve cubic(double x1, double y1, double x2, double y2);

    QEasingCurve _easeInOut = easeInOutCurve();
};
