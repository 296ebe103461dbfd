#pragma once

#include <QString>

// The operating system's name for the user who runs the client: it tells two users of
// one machine apart in names that must be per user (the single-instance guard). The
// numeric user id on Linux, the account name on Windows; never empty.
QString currentUserIdentity();
