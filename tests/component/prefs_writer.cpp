// Writes the preferences store for a test that kills it:
//   prefs_writer <store>            over and over until killed, so the kill lands in the
//                                   middle of a write; prints "ready" once the first
//                                   write is on disk.
//   prefs_writer <store> <count>    sets "seq" to 0 … count-1 without waiting, then to
//                                   count and waits for that one; prints "written" and
//                                   waits to be killed.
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
    if (argc > 2) {
        const qint64 count = QByteArray(argv[2]).toLongLong();
        for (qint64 i = 0; i < count; ++i)
            SpUtil::setData(QStringLiteral("seq"), i); // not awaited: queued behind each other
        if (!QCoro::waitFor(SpUtil::setData(QStringLiteral("seq"), count)))
            return 1;
        std::puts("written");
        std::fflush(stdout);
        std::getchar(); // until killed
        return 0;
    }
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
