// The program's easing curves: the elastic pop-in as a function of the clock and as
// the easing setting of the views' own animations, which must be the same curve.
#include "ui/controls/animation_curves.h"

#include <QTest>

#include <cmath>
#include <numbers>

class AnimationCurvesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // 2^(-10t) sin((t - 0.1) 2pi / 0.4) + 1, held at 0 and 1 outside the run.
    void elasticOut_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("value");
        QTest::newRow("start") << 0.0 << 0.0;
        QTest::newRow("before the start") << -0.5 << 0.0;
        QTest::newRow("first crossing of 1") << 0.1 << 1.0;
        QTest::newRow("first overshoot") << 0.2 << 1.25;               // 2^-2 sin(pi/2) + 1
        QTest::newRow("second crossing") << 0.3 << 1.0;
        QTest::newRow("first undershoot") << 0.4 << 1.0 - 0.0625;      // 2^-4 sin(3pi/2) + 1
        QTest::newRow("second overshoot") << 0.6 << 1.0 + 1.0 / 64.0;  // 2^-6 sin(5pi/2) + 1
        QTest::newRow("end") << 1.0 << 1.0;
        QTest::newRow("after the end") << 2.0 << 1.0;
    }
    void elasticOut()
    {
        QFETCH(double, t);
        QFETCH(double, value);
        QVERIFY2(std::abs(AnimationCurves::elasticOut(t) - value) < 1e-12,
                 qPrintable(QString::number(AnimationCurves::elasticOut(t), 'g', 15)));
    }

    // The easing setting traces the same curve at every point of the run.
    void easingSettingIsTheSameCurve()
    {
        const QEasingCurve curve = AnimationCurves::elasticOutCurve();
        QCOMPARE(curve.type(), QEasingCurve::OutElastic);
        QCOMPARE(curve.period(), AnimationCurves::elasticPeriod);
        QCOMPARE(AnimationCurves::elasticPeriod, 0.4);
        for (int i = 0; i <= 1000; ++i) {
            const double t = i / 1000.0;
            QVERIFY2(std::abs(curve.valueForProgress(t) - AnimationCurves::elasticOut(t)) < 1e-9, qPrintable(QString::number(t)));
        }
    }

    void easeInOut_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("value");
        QTest::newRow("start") << 0.0 << 0.0;
        QTest::newRow("middle") << 0.5 << 0.5;
        QTest::newRow("end") << 1.0 << 1.0;
    }
    void easeInOut()
    {
        QFETCH(double, t);
        QFETCH(double, value);
        const AnimationCurves curves;
        QVERIFY(std::abs(curves.easeInOut(t) - value) < 1e-3);
        QVERIFY(curves.easeInOut(0.25) < 0.25); // slow at the start
        QVERIFY(curves.easeInOut(0.75) > 0.75); // and at the end
    }
};

QTEST_GUILESS_MAIN(AnimationCurvesTest)
#include "test_animation_curves.moc"
