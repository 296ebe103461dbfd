#pragma once

#include "logic/model/code_countdown.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

// What an account form has beyond its fields: the send-code countdown, one submission
// at a time, and the wish to close its page once it has done its work. The fields'
// texts stay with the view; passwords are taken per press, turned into their digest
// and kept nowhere.
class AccountForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString codeLabel READ codeLabel NOTIFY countdownChanged)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY countdownChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit AccountForm(QObject *parent = nullptr);

    CodeCountdown &countdown() { return _countdown; }
    QString codeLabel() const { return _countdown.codeLabel(); }
    int secondsLeft() const { return _countdown.secondsLeft(); }
    // A submission is under way; further presses of the main button do nothing.
    bool busy() const { return _busy; }

Q_SIGNALS:
    void countdownChanged();
    void busyChanged();
    // The form is done (signed in, registered, bound): its page closes.
    void finished();

protected:
    // Starts `submission` unless one runs; it answers whether the page should close.
    // Call as run([&] { return task(...); }): the task is only made when none runs.
    template <class MakeTask>
    void run(MakeTask make)
    {
        if (_busy)
            return;
        setBusy(true);
        settle(make());
    }

private:
    QCoro::Task<void> settle(QCoro::Task<bool> submission);
    void setBusy(bool busy);

    CodeCountdown _countdown;
    bool _busy = false;
};
