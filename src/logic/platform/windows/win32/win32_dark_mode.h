#pragma once

namespace win32 {

// The apps' light or dark choice of the current user: "AppsUseLightTheme" under
// HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize. 0 means dark;
// any other number means light, and so does an absent value (systems that predate
// the setting) or one that is not a number.
bool appsUseDarkTheme();

} // namespace win32
