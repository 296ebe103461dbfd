#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

// The resend countdown of a send-code button. Idle it shows the translation of "验证码"
// and holds 60; started, each tick takes one off and shows the number ("59" ... "0"),
// and the tick after "0" returns to idle, so a new code can be asked for 61 ticks after
// the last one. It counts as running from start() on, before the first tick: a second
// press in that first second must not send a second request.
class CodeCountdown : public QObject {
    Q_OBJECT
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY changed)
    Q_PROPERTY(QString codeLabel READ codeLabel NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)

public:
    static constexpr int fullCount = 60;

    // One tick every Timeouts' codeResendTick (a second in the product).
    explicit CodeCountdown(QObject *parent = nullptr);
    ~CodeCountdown() override;

    int secondsLeft() const { return _secondsLeft; }
    QString codeLabel() const { return _codeLabel; }
    bool running() const { return _running; }

    void setTickInterval(std::chrono::milliseconds interval);

    // Starts counting; false (and nothing changes) while a countdown runs.
    bool start();
    // Shows the seconds left as the label (the code request's answer does this), only
    // while a countdown runs: a late answer never freezes a number on an idle button.
    void showRemaining();
    // One step; what the timer runs. Does nothing while idle.
    void tick();
    // Back to idle at once (the form closes or is replaced).
    void stop();

Q_SIGNALS:
    void changed();

private:
    QTimer _timer;
    int _secondsLeft = fullCount;
    QString _codeLabel;
    bool _running = false;
};
