/*
 * Steps one wait through idle, counting and back to idle: start() arms the timer, tick() counts
 * down, and stop() is the one way back, whether the count ran out or a caller ends it. Fields are
 * set before changed() is emitted, so a listener that reads them gets the new state.
 */
#include "logic/model/code_countdown.h"

#include "logic/translation/all_translations.h"
#include "logic/base/timeouts.h"

namespace {

QString idleLabel() { return translate(QStringLiteral("验证码")); }

} // namespace

CodeCountdown::CodeCountdown(QObject *parent) : QObject(parent), _codeLabel(idleLabel())
{
    _timer.setInterval(Timeouts::current().codeResendTick);
    connect(&_timer, &QTimer::timeout, this, &CodeCountdown::tick);
}

CodeCountdown::~CodeCountdown() { _timer.stop(); }

void CodeCountdown::setTickInterval(std::chrono::milliseconds interval) { _timer.setInterval(interval); }

bool CodeCountdown::start()
{
    if (_running)
        return false;
    _running = true;
    _timer.start();
    Q_EMIT changed();
    return true;
}

void CodeCountdown::showRemaining()
{
    if (!_running)
        return;
    _codeLabel = QString::number(_secondsLeft);
    Q_EMIT changed();
}

void CodeCountdown::tick()
{
    if (!_running)
        return;
    if (_secondsLeft != 0) {
        --_secondsLeft;
        _codeLabel = QString::number(_secondsLeft);
    } else {
        stop();
        return;
    }
    Q_EMIT changed();
}

void CodeCountdown::stop()
{
    _timer.stop();
    // Taken before the reset below, which would make it true every time; stopping an idle
    // countdown thus emits nothing.
    const bool wasIdle = !_running && _secondsLeft == fullCount;
    _running = false;
    _secondsLeft = fullCount;
    _codeLabel = idleLabel();
    if (!wasIdle)
        Q_EMIT changed();
}
