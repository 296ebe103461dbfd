// Runs a start-up through the guard the client uses: "fail" throws after the first
// wait, "succeed" finishes and quits. What the person would be told goes to stdout.
#include "app/startup_guard.h"

#include <QCoreApplication>
#include <QTextStream>

#include <qcoro/qcorotimer.h>
#include <stdexcept>

namespace {

QCoro::Task<void> startUp(bool fail)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (fail)
        throw std::runtime_error("the region detector is gone");
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool fail = app.arguments().value(1) == QLatin1String("fail");
    return StartupGuard::exec(app, [fail] { return startUp(fail); }, [](const QString &message) {
        QTextStream(stdout) << "told: " << message << Qt::endl;
    });
}
