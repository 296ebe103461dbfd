#include "ui/effects/resource_picture.h"

#include <QFileInfo>
#include <QImageReader>

QImage readResourcePicture(const QString &path, QSize size)
{
    QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format == "jpg")
        format = "jpeg";
    QImageReader reader(path, format);
    reader.setAutoDetectImageFormat(false);
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size);
    return reader.read();
}
