#include "logic/platform/log_folder.h"

#include <QStandardPaths>

QString logFolder()
{
    // GenericDataLocation is %LOCALAPPDATA% on Windows: not roamed, the user's own.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Orvane/logs");
}
