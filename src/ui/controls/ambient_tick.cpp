#include "ui/controls/ambient_tick.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// The one timer of the active ticks; it runs only while one is active, so a hidden
// window's paused clocks wake nothing.
class SharedTimer : public QObject {
public:
    static SharedTimer &instance()
    {
        // Owned by the application, so it goes with the event loop it belongs to.
        static QPointer<SharedTimer> shared;
        if (!shared)
            shared = new SharedTimer(QCoreApplication::instance());
        return *shared;
    }

    qint64 now() const { return _clock.elapsed(); }

    void add(AmbientTick *tick)
    {
        _ticks.push_back(tick);
        if (!_timer.isActive())
            _timer.start();
    }
    void remove(AmbientTick *tick)
    {
        std::erase(_ticks, tick);
        if (_ticks.empty())
            _timer.stop();
    }

private:
    explicit SharedTimer(QObject *parent) : QObject(parent)
    {
        _clock.start();
        _timer.setInterval(AmbientTick::interval);
        _timer.setTimerType(Qt::PreciseTimer);
        connect(&_timer, &QTimer::timeout, this, [this] {
            const qint64 time = now();
            // A handler may stop or start ticks: step a copy.
            const std::vector<QPointer<AmbientTick>> ticks(_ticks.begin(), _ticks.end());
            for (const auto &tick : ticks)
                if (tick && tick->active())
                    tick->step(time);
        });
    }

    QElapsedTimer _clock;
    QTimer _timer;
    std::vector<AmbientTick *> _ticks;
};

} // namespace

AmbientTick::AmbientTick(QObject *parent) : QObject(parent) {}

AmbientTick::~AmbientTick()
{
    setActive(false);
}

void AmbientTick::setActive(bool active)
{
    if (active == _active)
        return;
    _active = active;
    if (QCoreApplication::instance()) {
        SharedTimer &timer = SharedTimer::instance();
        if (active) {
            _last = timer.now();
            timer.add(this);
        } else {
            timer.remove(this);
        }
    }
    Q_EMIT activeChanged();
}

void AmbientTick::step(qint64 now)
{
    const int ms = int(std::max<qint64>(0, now - _last));
    _last = now;
    Q_EMIT ticked(ms);
}
