/*
 * Decodes a picture, or just its size, through a QImageReader whose format is fixed beforehand
 * from the file suffix.
 */
#include "ui/effects/resource_picture.h"

#include <QFileInfo>
#include <QImageReader>

namespace {

// A reader told the format by the name's suffix, and nothing else.
void prepare(QImageReader &reader, const QString &path)
{
    QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format == "jpg")
        format = "jpeg";
    reader.setFileName(path);
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
}

} // namespace

QImage readResourcePicture(const QString &path, QSize size)
{
    QImageReader reader;
    prepare(reader, path);
    // The scaled size is taken exactly, without keeping proportions, so a caller that wants them
    // must pass a proportionate size; an empty one leaves the picture's own size.
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size);
    return reader.read();
}

QSize resourcePictureSize(const QString &path)
{
    QImageReader reader;
    prepare(reader, path);
    return reader.size();
}
