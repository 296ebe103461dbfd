// Windows: a named mutex in the session namespace, and a named event through which a
// later copy asks the first to come to the front.
#include "logic/platform/single_instance.h"
#include "logic/platform/windows/win32/win32_single_instance.h"

#include <QMetaObject>

namespace {

class WindowsSingleInstance : public SingleInstance {
public:
    WindowsSingleInstance(const QString &name, QObject *parent)
        : SingleInstance(parent), _guard(name.toStdWString())
    {
    }

    bool isFirstInstance() override
    {
        // The guard calls back on its own thread; the signal goes out on ours. The
        // guard, a member, stops its thread before this object is gone.
        return _guard.claim([this] {
            QMetaObject::invokeMethod(
                this, [this] { Q_EMIT activationRequested(); }, Qt::QueuedConnection);
        });
    }

private:
    win32::SingleInstanceGuard _guard;
};

} // namespace

SingleInstance *SingleInstance::create(const QString &name, QObject *parent)
{
    return new WindowsSingleInstance(name, parent);
}
