#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// A step of the slow, endless animations (the backdrops' clocks, the connect button's
// sweep and ripple) at 30 steps a second rather than every frame of the display.
// Without a GPU each frame is drawn on the CPU, and these motions, seconds long and
// drawn from elapsed time, look the same at half the frames. All active ticks share
// one timer, so their steps fall together and the window draws once per step.
// Interactive animations (presses, page moves, the short turning ring) keep the
// display's rate.
class AmbientTick : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    // Milliseconds between steps.
    static constexpr int interval = 33;

    explicit AmbientTick(QObject *parent = nullptr);
    ~AmbientTick() override;

    bool active() const { return _active; }
    void setActive(bool active);

    // Called by the shared timer: `now` in milliseconds of the shared monotonic clock.
    void step(qint64 now);

Q_SIGNALS:
    void activeChanged();
    // `ms`: the time since the previous step, or since the tick became active.
    void ticked(int ms);

private:
    bool _active = false;
    qint64 _last = 0;
};
