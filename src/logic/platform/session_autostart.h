#pragma once

#include <QString>

// Starting the program, hidden in the tray ("--tray"), when the user logs in to the
// desktop. On Linux an XDG autostart entry (~/.config/autostart/); on Windows the
// per-user Run value. The entry itself is the setting: what the desktop's own tools
// change shows here too.
class SessionAutostart {
public:
    virtual ~SessionAutostart() = default;
    virtual bool isEnabled() const = 0;
    // Adds or removes the entry. False when that failed (the reason is logged).
    virtual bool setEnabled(bool enabled) = 0;

    static SessionAutostart *platformDefault();
};
