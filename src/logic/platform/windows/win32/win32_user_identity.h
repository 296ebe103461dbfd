#pragma once

#include <string>

namespace win32 {

// The account name of the user who runs this process, as Windows spells it; "user"
// when the system does not answer, so the result is never empty.
std::wstring currentUserName();

} // namespace win32
