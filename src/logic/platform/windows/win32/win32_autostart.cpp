/*
 * Reads, writes and deletes text values under the current user's Run key, and builds the command
 * line to store there. Each registry call names the key by path, so no handle stays open between
 * calls.
 */
#include "logic/platform/windows/win32/win32_autostart.h"

#include "logic/platform/windows/win32/windows_api.h"

#include <vector>

namespace win32::autostart {

namespace {
constexpr wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
}

std::optional<std::wstring> command(const std::wstring &name)
{
    // The first call asks only for the size in bytes, the second fetches the text. If the value
    // grows in between, the second call fails and the result is nullopt.
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, runKey, name.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                     nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // One spare zeroed character keeps the text terminated: 20 bytes give 20 / 2 + 1 = 11
    // characters.
    std::vector<wchar_t> value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, runKey, name.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                     nullptr, value.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(value.data());
}

bool add(const std::wstring &name, const std::wstring &commandLine)
{
    // The size is in bytes and includes the terminator: 10 characters give (10 + 1) * 2 = 22.
    const DWORD bytes = static_cast<DWORD>((commandLine.size() + 1) * sizeof(wchar_t));
    return RegSetKeyValueW(HKEY_CURRENT_USER, runKey, name.c_str(), REG_SZ, commandLine.c_str(), bytes) ==
           ERROR_SUCCESS;
}

bool remove(const std::wstring &name)
{
    const LSTATUS rc = RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, name.c_str());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

std::wstring trayCommandLine(const std::wstring &program)
{
    // A Windows path holds no double quote, so plain quotes keep its spaces together.
    return L"\"" + program + L"\" --tray";
}

} // namespace win32::autostart
