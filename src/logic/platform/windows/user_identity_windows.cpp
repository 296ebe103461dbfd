/*
 * Converts the wide account name from the Win32 wrapper to a QString.
 */
#include "logic/platform/user_identity.h"
#include "logic/platform/windows/win32/win32_user_identity.h"

QString currentUserIdentity() { return QString::fromStdWString(win32::currentUserName()); }
