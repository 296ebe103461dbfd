#pragma once

#include "logic/connection/tray_status.h"

#include <QIcon>

// The tray icon for each connection look, drawn from the program's icon: stopped is the
// icon in grey; changing and connected keep its colours and carry a round badge at the
// bottom right (amber, green) ringed in white so it reads on dark and light panels.
// Drawn for each size tray hosts ask for, 16 to 64 pixels.
namespace TrayIcons {

QIcon icon(TrayStatus::Look look);

} // namespace TrayIcons
