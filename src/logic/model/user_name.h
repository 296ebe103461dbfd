#pragma once

#include <QString>

// How the account card shows a user name.
namespace UserName {

// Names longer than 26 UTF-16 code units show their first 10, "***" and their last 8
// (21 in all); shorter ones show whole.
QString masked(const QString &name);

} // namespace UserName
