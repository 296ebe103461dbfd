// Writes the preferences store over and over until killed, so a test can kill it in
// the middle of a write. Prints "ready" once the first write is on disk.
#include "logic/prefs/sp_util.h"

#include <QCoreApplication>
#include <cstdio>
#include <qcoro/qcorotask.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    SpUtil::setStorePath(QString::fromLocal8Bit(argv[1]));
    QCoro::waitFor(SpUtil::getInstance());
    const QString big(200000, QLatin1Char('x'));
    for (qint64 i = 0;; ++i) {
        QCoro::waitFor(SpUtil::setData(QStringLiteral("counter"), i));
        QCoro::waitFor(SpUtil::setData(QStringLiteral("big"), big + QString::number(i)));
        if (i == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
