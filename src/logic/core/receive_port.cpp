#include "logic/core/receive_port.h"

#include <QHash>
#include <QMutex>

namespace {

struct Registry {
    QMutex lock;
    QHash<qint64, ReceivePort *> ports;
    qint64 lastId = 0;
};

Registry &registry()
{
    // Process-wide: the native core posts to it through a plain function pointer.
    static Registry r;
    return r;
}

} // namespace

ReceivePort::ReceivePort(const QString &name, QObject *parent) : QObject(parent), _name(name)
{
    QMutexLocker locker(&registry().lock);
    _id = ++registry().lastId;
    registry().ports.insert(_id, this);
}

ReceivePort::~ReceivePort()
{
    QMutexLocker locker(&registry().lock);
    registry().ports.remove(_id);
}

const OrvaneMessagingApi *ReceivePort::messagingApi()
{
    static const OrvaneMessagingApi filled{ORVANE_MESSAGING_API_VERSION, &ReceivePort::post};
    return &filled;
}

int32_t ReceivePort::post(int64_t port, const char *utf8Text)
{
    if (!utf8Text)
        return 0;
    const QString text = QString::fromUtf8(utf8Text); // copied before the core's buffer goes away
    // The lock is held while queueing: texts posted from different threads reach the
    // event loop in the order they took the lock, and a port being destroyed cannot
    // vanish between the look-up and the queueing. A queued call to a port destroyed
    // later is dropped by Qt together with its object.
    QMutexLocker locker(&registry().lock);
    ReceivePort *target = registry().ports.value(port);
    if (!target)
        return 0;
    QMetaObject::invokeMethod(
        target, [target, text] { Q_EMIT target->message(text); }, Qt::QueuedConnection);
    return 1;
}
