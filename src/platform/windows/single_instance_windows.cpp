// Windows: a named mutex in the session namespace; the system releases it when the
// process ends.
#include "platform/single_instance.h"
#include "platform/single_instance_channel.h"

#include <windows.h>

namespace {

class WindowsSingleInstance : public SingleInstance {
public:
    WindowsSingleInstance(const QString &name, QObject *parent)
        : SingleInstance(parent), _name(name), _channel(name + QStringLiteral("-activate"), this)
    {
        connect(&_channel, &SingleInstanceChannel::knocked, this, &SingleInstance::activationRequested);
    }

    ~WindowsSingleInstance() override
    {
        // The name stays taken while a handle to it is open; closing the last one lets a later
        // process become the first.
        if (_mutex)
            CloseHandle(_mutex);
    }

    // The first process keeps its handle and listens on the channel; a later one drops its handle,
    // knocks and reports false.
    bool isFirstInstance() override
    {
        const std::wstring name = (QStringLiteral("Local\\") + _name).toStdWString();
        _mutex = CreateMutexW(nullptr, TRUE, name.c_str());
        // An existing mutex also yields a valid handle, so only the error code tells the cases
        // apart, and it must be read before another system call replaces it.
        if (_mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(_mutex);
            _mutex = nullptr;
            _channel.knock();
            return false;
        }
        _channel.listen();
        return true;
    }

private:
    QString _name;
    SingleInstanceChannel _channel;
    HANDLE _mutex = nullptr;
};

} // namespace

SingleInstance *SingleInstance::create(const QString &name, QObject *parent)
{
    return new WindowsSingleInstance(name, parent);
}
