#pragma once

#include "service/core_error.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QThreadPool;

// The one thread that makes the blocking calls into the native core, one at a time
// and in the order asked, so the window keeps running while the core loads, starts
// or stops. The awaiting coroutine resumes on the event loop.
class CoreWorker {
public:
    // Runs `call` on the core thread and completes with its result. A CoreError (or
    // any other standard exception) thrown by `call` is raised again, as CoreError,
    // to the awaiting caller.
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
        if (!outcome.value)
            throw CoreError(outcome.error);
        co_return std::move(*outcome.value);
    }

    static QThreadPool *pool();
};
