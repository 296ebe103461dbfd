#include "logic/core/core_worker.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

QThreadPool *CoreWorker::pool()
{
    // Owned by the application, so a call still running at exit is waited for.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
        pool->setExpiryTimeout(-1); // keep the one thread for the whole run
    }
    return pool;
}
