// Windows keeps the per-user proxy in the WinINet settings. Only the manual proxy
// is switched off; automatic detection and a configuration script the user set
// stay as they were. Running programs learn of the change through WinINet.
#include "logic/platform/system_proxy.h"
#include "logic/platform/windows/win32/win32_system_proxy.h"

#include "logic/base/logger.h"

namespace {

class WindowsSystemProxy : public SystemProxy {
public:
    using SystemProxy::SystemProxy;

    QCoro::Task<void> clear() override
    {
        for (const std::string &problem : win32::clearUserProxy())
            logger.warning(QStringLiteral("system proxy: %1").arg(QString::fromStdString(problem)));
        co_return;
    }
};

} // namespace

SystemProxy *SystemProxy::create(QObject *parent) { return new WindowsSystemProxy(parent); }
