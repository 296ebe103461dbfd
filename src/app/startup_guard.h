#pragma once

#include <QString>

#include <functional>
#include <qcoro/qcorotask.h>

class QCoreApplication;

// Runs the start-up sequence inside the event loop and makes its failure visible: the
// cause goes to the log at error level, the person is told in a plain message, and the
// process ends with a non-zero exit code instead of leaving an empty window behind.
namespace StartupGuard {

constexpr int failureExitCode = 1;

using Tell = std::function<void(const QString &message)>;

// The message the person sees for `cause`.
QString messageFor(const QString &cause);

// Starts `startUp` once the event loop runs, then runs the loop; returns its exit code.
int exec(QCoreApplication &app, std::function<QCoro::Task<void>()> startUp, Tell tell);

} // namespace StartupGuard
