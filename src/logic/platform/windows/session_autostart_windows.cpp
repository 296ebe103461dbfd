/*
 * Keeps the login entry as one registry value whose presence alone means enabled; its text is not
 * compared with the running program's path. Turning on stores the current executable's command
 * line over any earlier one, and turning off deletes the value.
 */
#include "logic/platform/session_autostart.h"

#include "logic/platform/windows/win32/win32_autostart.h"
#include "logic/base/logger.h"

#include <QCoreApplication>
#include <QDir>

namespace {

const std::wstring valueName = L"Orvane";

class RunValueAutostart final : public SessionAutostart {
public:
    bool isEnabled() const override { return win32::autostart::command(valueName).has_value(); }

    bool setEnabled(bool enabled) override
    {
        // Qt gives the path with forward slashes, so C:/Apps/a.exe becomes C:\Apps\a.exe before it
        // is quoted.
        const bool done = enabled
                              ? win32::autostart::add(valueName, win32::autostart::trayCommandLine(
                                                                     QDir::toNativeSeparators(
                                                                         QCoreApplication::applicationFilePath())
                                                                         .toStdWString()))
                              : win32::autostart::remove(valueName);
        if (!done)
            logger.warning(QStringLiteral("autostart: the Run value could not be changed"));
        return done;
    }
};

} // namespace

SessionAutostart *SessionAutostart::platformDefault()
{
    static RunValueAutostart autostart;
    return &autostart;
}
