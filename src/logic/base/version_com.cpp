/*
 * Reads, orders and prints three-part versions; parts compare as numbers, so 1.0.10 ranks above
 * 1.0.9, which a text comparison would reverse.
 */
#include "logic/base/version_com.h"

#include <QStringList>

VersionCom VersionCom::parse(const QString &text)
{
    // The split keeps empty parts, so "1..3" passes the count of three and is refused only when
    // its empty middle part fails to convert.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        throw FormatError("Invalid version format");
    qint64 numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toLongLong(&ok, 10);
        if (!ok)
            throw FormatError(("Invalid version number: " + parts[i]).toStdString());
    }
    return VersionCom{numbers[0], numbers[1], numbers[2]};
}

int VersionCom::compareTo(const VersionCom &other) const
{
    const auto order = [](qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); };
    // The first part that differs decides: 2.0.0 against 1.9.9 returns 1 here and the later parts
    // are not looked at.
    if (const int c = order(major, other.major))
        return c;
    if (const int c = order(minor, other.minor))
        return c;
    return order(patch, other.patch);
}

QString VersionCom::toString() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}
