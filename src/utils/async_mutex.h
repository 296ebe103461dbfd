#pragma once

#include <QObject>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

// A lock for coroutines on the one event loop: lock() suspends while another
// coroutine holds it, so a sequence with waits inside runs to its end alone.
class AsyncMutex : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QCoro::Task<void> lock()
    {
        while (_locked)
            co_await qCoro(this, &AsyncMutex::released);
        _locked = true;
    }

    void unlock()
    {
        _locked = false;
        Q_EMIT released();
    }

    bool isLocked() const { return _locked; }

Q_SIGNALS:
    void released();

private:
    bool _locked = false;
};
