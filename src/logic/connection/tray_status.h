#pragma once

#include <QString>

// What the tray icon shows of the connection: one of three looks and a tooltip in the
// user's language ("Orvane · Started").
namespace TrayStatus {

enum class Look { Stopped, Changing, Connected };

// "Started" is connected, "Starting" and "Stopping" are changing, anything else stopped.
Look lookOf(const QString &connectionStatus);

QString toolTip(const QString &connectionStatus);

} // namespace TrayStatus
