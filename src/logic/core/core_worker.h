#pragma once

#include "logic/core/core_error.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <optional>

class QThreadPool;

// The one thread that makes the blocking calls into the native core, one at a time
// and in the order asked, so the window keeps running while the core loads, starts
// or stops. The awaiting coroutine resumes on the event loop, after everything that
// was posted to the loop before the call ended: the status messages the core sent
// during a start or stop are relayed before the caller goes on.
class CoreWorker {
public:
    // Runs `call` on the core thread and completes with its result. A CoreError (or
    // any other standard exception) thrown by `call` is raised again, as CoreError,
    // to the awaiting caller. Callers pass a named std::function: g++ 12 destroys a
    // lambda temporary written inside a co_await expression twice.
    template <class T>
    static QCoro::Task<T> run(std::function<T()> call)
    {
        struct Outcome {
            std::optional<T> value;
            QString error;
        };
        QFuture<Outcome> future = QtConcurrent::run(pool(), [call = std::move(call)]() -> Outcome {
            try {
                return {call(), QString()};
            } catch (const CoreError &e) {
                return {std::nullopt, e.text()};
            } catch (const std::exception &e) {
                return {std::nullopt, QString::fromUtf8(e.what())};
            }
        });
        Outcome outcome = co_await future;
        AfterPostedEvents hop; // even when the future had finished before it was awaited
        co_await hop;
        if (!outcome.value)
            throw CoreError(outcome.error);
        co_return std::move(*outcome.value);
    }

    static QThreadPool *pool();

private:
    // Resumes the coroutine from the event loop's queue, behind the events already in it.
    struct AfterPostedEvents {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const
        {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
        void await_resume() const noexcept {}
    };
};
