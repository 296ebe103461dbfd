#include "logic/platform/windows/win32/win32_user_identity.h"

#include "logic/platform/windows/win32/windows_api.h"

namespace win32 {

std::wstring currentUserName()
{
    // 256 characters (UNLEN) hold any account name; a longer answer is asked again
    // with the size the system names.
    std::wstring name(257, L'\0');
    DWORD size = static_cast<DWORD>(name.size());
    if (!GetUserNameW(name.data(), &size)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
            return L"user";
        name.assign(size, L'\0');
        if (!GetUserNameW(name.data(), &size))
            return L"user";
    }
    name.resize(size > 0 ? size - 1 : 0); // the size counts the final null
    return name.empty() ? L"user" : name;
}

} // namespace win32
