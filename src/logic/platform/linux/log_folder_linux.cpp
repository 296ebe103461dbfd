/*
 * Works out the log folder's path under the user's state directory, without creating the folder.
 */
#include "logic/platform/log_folder.h"

#include <QDir>

QString logFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state)) // a relative value is invalid: ignored
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Orvane");
}
