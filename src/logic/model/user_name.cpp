/*
 * Shortens a long name by cutting its middle: 27 units lose 9 and show as 21.
 */
#include "logic/model/user_name.h"

namespace UserName {

QString masked(const QString &name)
{
    constexpr qsizetype longest = 26;
    if (name.size() <= longest)
        return name;
    return name.left(10) + QStringLiteral("***") + name.right(8);
}

} // namespace UserName
