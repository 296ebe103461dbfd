#pragma once

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <deque>
#include <qcoro/qcorotask.h>

// A lock for coroutines on the one event loop: lock() suspends while another
// coroutine holds it, so a sequence with waits inside runs to its end alone. Waiters
// get the lock in arrival order; unlock() hands it straight to the next one, resumed
// from the event loop so the releasing coroutine finishes first.
class AsyncMutex : public QObject {
public:
    using QObject::QObject;

    auto lock()
    {
        struct Awaiter {
            AsyncMutex *mutex;
            bool await_ready()
            {
                if (mutex->_locked)
                    return false;
                mutex->_locked = true;
                return true;
            }
            void await_suspend(std::coroutine_handle<> waiter) { mutex->_waiters.push_back(waiter); }
            void await_resume() {}
        };
        return Awaiter{this};
    }

    void unlock()
    {
        if (_waiters.empty()) {
            _locked = false;
            return;
        }
        const std::coroutine_handle<> next = _waiters.front();
        _waiters.pop_front();
        // Still locked: ownership passes to `next`.
        QMetaObject::invokeMethod(this, [next] { next.resume(); }, Qt::QueuedConnection);
    }

    bool isLocked() const { return _locked; }

private:
    bool _locked = false;
    std::deque<std::coroutine_handle<>> _waiters;
};
