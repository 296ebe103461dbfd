/*
 * Runs a start-up coroutine from the event loop and turns an exception it throws into a log line,
 * a message through the given callback and a failing exit code.
 */
#include "app/startup_guard.h"

#include "logic/base/logger.h"

#include <QCoreApplication>
#include <QTimer>

#include <exception>

namespace StartupGuard {
namespace {

// Both callables are held by value in the coroutine's frame: the lambda that starts it is done at
// the first suspension, while they are still needed.
QCoro::Task<void> guarded(std::function<QCoro::Task<void>()> startUp, Tell tell)
{
    QString cause;
    try {
        co_await startUp();
        co_return;
    } catch (const std::exception &e) {
        cause = QString::fromUtf8(e.what());
    } catch (...) {
        cause = QStringLiteral("unknown error");
    }
    logger.error(QStringLiteral("start-up failed: ") + cause);
    tell(messageFor(cause));
    QCoreApplication::exit(failureExitCode);
}

} // namespace

QString messageFor(const QString &cause)
{
    return QStringLiteral("Orvane could not start.\n\n%1").arg(cause);
}

int exec(QCoreApplication &app, std::function<QCoro::Task<void>()> startUp, Tell tell)
{
    // Started from inside the loop, so that exit() from a failure ends this exec().
    QTimer::singleShot(0, &app, [startUp = std::move(startUp), tell = std::move(tell)]() mutable {
        guarded(std::move(startUp), std::move(tell));
    });
    return app.exec();
}

} // namespace StartupGuard
