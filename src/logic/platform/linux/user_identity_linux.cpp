/*
 * Gives the process's real user id as decimal text.
 */
#include "logic/platform/user_identity.h"

#include <unistd.h>

QString currentUserIdentity() { return QString::number(::getuid()); }
