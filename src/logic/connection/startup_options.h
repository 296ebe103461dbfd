#pragma once

#include <qcoro/qcorotask.h>

// The advanced settings' two start-up switches: starting with the desktop session (the
// platform's autostart entry) and connecting once started (a preference).
namespace StartupOptions {

bool startsAtLogin();
// False, with a message shown, when the entry could not be changed.
bool setStartsAtLogin(bool enabled);

bool connectsWhenStarted();
QCoro::Task<void> setConnectsWhenStarted(bool enabled);

} // namespace StartupOptions
