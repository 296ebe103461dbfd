/*
 * Maps a country code to its bundled picture.
 */
#include "logic/catalogue/flag_picture.h"

#include <QFile>

namespace FlagPicture {

QString url(const QString &countryCode)
{
    const QString code = countryCode.trimmed().toLower();
    if (code.size() != 2 || !code.at(0).isLetter() || !code.at(1).isLetter())
        return {};
    const QString path = QStringLiteral(":/flags/") + code + QStringLiteral(".svg");
    // QFile needs the form ":/flags/us.svg", while the returned address is "qrc:/flags/us.svg".
    return QFile::exists(path) ? QStringLiteral("qrc") + path : QString();
}

} // namespace FlagPicture
