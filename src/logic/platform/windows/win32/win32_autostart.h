#pragma once

#include <optional>
#include <string>

namespace win32 {

// Starting a program when the user logs in: a value named after the program under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run, holding its command line.
namespace autostart {

// The command line stored under `name`, if any.
std::optional<std::wstring> command(const std::wstring &name);
// Stores `commandLine` under `name` (replacing what was there). False on failure.
bool add(const std::wstring &name, const std::wstring &commandLine);
// Removes the value; true also when there was none.
bool remove(const std::wstring &name);
// `program` quoted, then " --tray": the program starts hidden in the tray.
std::wstring trayCommandLine(const std::wstring &program);

} // namespace autostart
} // namespace win32
