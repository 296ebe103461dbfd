#pragma once

#include <QString>

// Where the diagnostics log lives: the user's state folder ($XDG_STATE_HOME/Orvane,
// else ~/.local/state/Orvane) on Linux, %LOCALAPPDATA%\Orvane\logs on Windows.
QString logFolder();
