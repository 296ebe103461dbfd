#pragma once

#include <string>
#include <vector>

namespace win32 {

// Switches off the current user's manual proxy: the default connection's WinINet
// flags lose the manual proxy, the "Internet Settings" values ProxyEnable and
// ProxyServer are cleared, and running programs are told to reload their settings.
// Automatic detection and a configuration script stay as the user set them.
// Answers what could not be done, one line each; empty when everything was done.
std::vector<std::string> clearUserProxy();

// A connection's WinINet flags (PROXY_TYPE_*) with the manual proxy off: direct
// access on, automatic detection and the configuration script as they were.
unsigned long withoutManualProxy(unsigned long connectionFlags);

} // namespace win32
