#pragma once

#include <QString>

// The XDG autostart entry's text: what it holds, and whether a desktop starts it.
namespace AutostartEntry {

// A desktop entry that starts `program` with "--tray".
QString text(const QString &program);

// `argument` as one argument of a desktop entry's Exec key: quoted when it holds a
// reserved character, with the escapes desktop entries use for quoted arguments.
QString execArgument(const QString &argument);

// False when the entry is switched off in its text (Hidden=true, or GNOME's
// X-GNOME-Autostart-enabled=false), as desktops' own settings do.
bool isActive(const QString &entryText);

} // namespace AutostartEntry
