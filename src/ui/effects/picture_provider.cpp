/*
 * Serves pictures by an id made of a kind and a resource reference, with a colour between them for
 * the tinted kind. requestImage splits the id at its slashes, resolves the reference to a resource
 * path and passes it to the tinting, round-cutting or plain route. Each route decodes through
 * readResourcePicture. A null image stands for failure at every step and ends in one warning.
 */
#include "ui/effects/picture_provider.h"

#include "logic/base/logger.h"
#include "ui/effects/resource_picture.h"

#include <QPainter>

namespace {

// The resource a "qrc:/…" or ":/…" reference names; empty for anything else.
QString resourcePath(const QString &reference)
{
    // Dropping three characters keeps the colon, so "qrc:/a.svg" becomes ":/a.svg", the form Qt's
    // file classes open.
    if (reference.startsWith(QLatin1String("qrc:/")))
        return reference.mid(3);
    if (reference.startsWith(QLatin1String(":/")))
        return reference;
    return {};
}

QImage tinted(const QString &path, const QColor &colour, QSize size)
{
    QImage picture = readResourcePicture(path, size).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return picture;
    QPainter painter(&picture);
    // SourceIn takes the new colour and multiplies its alpha by what is already there: a colour of
    // alpha 128 over a pixel of alpha 128 leaves about 64.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(picture.rect(), colour);
    return picture;
}

// The picture scaled to cover `size` keeping its proportions, its middle cut out and
// masked by the circle that fills it.
QImage roundCut(const QString &path, QSize size)
{
    const QSize natural = resourcePictureSize(path);
    if (!natural.isValid() || natural.isEmpty())
        return {};
    if (!size.isValid() || size.isEmpty())
        size = natural;
    // One side matches and the other overhangs: 200×100 cut to 50×50 is read at 100×50, then drawn
    // at x = -25 so both ends lose the same amount.
    const QSize covering = natural.scaled(size, Qt::KeepAspectRatioByExpanding);
    const QImage picture = readResourcePicture(path, covering);
    if (picture.isNull())
        return {};
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(QPointF(0, 0), size));
    // The disc must be drawn before this switch: its antialiased alpha becomes the mask the
    // picture is drawn through.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.drawImage(QPoint((size.width() - covering.width()) / 2, (size.height() - covering.height()) / 2), picture);
    return out;
}

} // namespace

PictureProvider::PictureProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage PictureProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QImage image;
    // Without a slash this is -1 and left(-1) returns the whole id, so a bare "plain" still
    // matches its kind; the slash tests below turn it away.
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    const QString kind = id.left(slash);
    if (kind == QLatin1String("tinted")) {
        // Only the first two slashes separate parts, as the reference has its own. In
        // "tinted/80FF0000/qrc:/a.svg" they are at 6 and 15, leaving 8 colour digits.
        const qsizetype second = id.indexOf(QLatin1Char('/'), slash + 1);
        // A colour as QML writes one, without its '#': RRGGBB or AARRGGBB.
        const QColor colour = QColor::fromString(QLatin1Char('#') + id.mid(slash + 1, second - slash - 1));
        const QString path = resourcePath(id.mid(second + 1));
        if (colour.isValid() && second > slash && !path.isEmpty())
            image = tinted(path, colour, requestedSize);
    } else if (kind == QLatin1String("plain") && slash > 0) {
        const QString path = resourcePath(id.mid(slash + 1));
        if (!path.isEmpty())
            image = readResourcePicture(path, requestedSize);
    } else if (kind == QLatin1String("round") && slash > 0) {
        const QString path = resourcePath(id.mid(slash + 1));
        if (!path.isEmpty())
            image = roundCut(path, requestedSize);
    }
    if (image.isNull())
        logger.warning(QStringLiteral("no picture for \"%1\"").arg(id));
    if (size)
        *size = image.size();
    return image;
}
