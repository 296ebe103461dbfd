#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>

#include <chrono>
#include <exception>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

// A task that several callers wait for: started once, its result kept in a future that
// any number of waiters can look at, for as long as the task takes.
namespace SharedTask {

namespace detail {
template <class T>
QCoro::Task<void> settle(QPromise<T> promise, QCoro::Task<T> task)
{
    promise.start();
    try {
        promise.addResult(co_await std::move(task));
    } catch (...) {
        promise.setException(std::current_exception()); // rethrown to whoever reads the result
    }
    promise.finish();
}
} // namespace detail

template <class T>
QFuture<T> start(QCoro::Task<T> task)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    detail::settle(std::move(promise), std::move(task));
    return future;
}

// Waits for `future` up to `limit`; true when it has finished.
template <class T>
QCoro::Task<bool> finishedWithin(QFuture<T> future, std::chrono::milliseconds limit)
{
    if (future.isFinished())
        co_return true;
    QFutureWatcher<T> watcher;
    watcher.setFuture(future);
    co_await qCoro(&watcher, &QFutureWatcherBase::finished, limit);
    co_return future.isFinished();
}

// The result of `future`, once it has finished (its task's exception, if it raised one).
template <class T>
QCoro::Task<T> result(QFuture<T> future)
{
    if (!future.isFinished()) {
        QFutureWatcher<T> watcher;
        watcher.setFuture(future);
        co_await qCoro(&watcher, &QFutureWatcherBase::finished);
    }
    co_return future.result();
}

} // namespace SharedTask
