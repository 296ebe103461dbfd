/*
 * Asks Windows for the current user's name and falls back to "user" when it cannot be read.
 */
#include "platform/user_identity.h"

#include <windows.h>

#include <iterator>

QString currentUserIdentity()
{
    wchar_t name[256 + 1];
    DWORD size = DWORD(std::size(name));
    if (!GetUserNameW(name, &size) || size == 0)
        return QStringLiteral("user");
    return QString::fromWCharArray(name, int(size) - 1); // size counts the final null
}
