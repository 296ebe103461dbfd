#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// Easing curves as functions of a controller's value (the singleton "AnimationCurves"),
// for views whose one clock drives several curves and runs forwards and backwards: a
// value mapped through the curve at every frame retraces the same path in reverse.
class AnimationCurves : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit AnimationCurves(QObject *parent = nullptr);

    // Overshoots and settles on 1 (period 0.4 of the run).
    Q_INVOKABLE static double elasticOut(double t);
    // Slow at both ends: the cubic with control points (0.42, 0) and (0.58, 1).
    Q_INVOKABLE double easeInOut(double t) const { return _easeInOut.valueForProgress(t); }

private:
    QEasingCurve _easeInOut{QEasingCurve::BezierSpline};
};
