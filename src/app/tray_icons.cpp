/*
 * Builds a QIcon by drawing the program's picture anew at seven pixel sizes. Each size is scaled
 * from one cached image, then either turned grey or given a badge whose colour tells connected
 * from changing.
 */
#include "app/tray_icons.h"

#include "ui/effects/resource_picture.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

const QColor changingBadge(0xFF, 0xB3, 0x00);
const QColor connectedBadge(0x2E, 0xC2, 0x5B);

QImage greyed(QImage image)
{
    // Plain ARGB32 keeps colour apart from alpha: in a premultiplied format the lightened grey
    // could exceed the pixel's alpha. Black becomes 40, and greys from 215 up become 255.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            // Lighter than a plain luminance so the shape stays visible on dark panels.
            const int grey = std::min(255, qGray(pixel) + 40);
            line[x] = qRgba(grey, grey, grey, qAlpha(pixel));
        }
    }
    return image;
}

QPixmap draw(TrayStatus::Look look, int size)
{
    static const QImage base = readResourcePicture(QStringLiteral(":/assets/images/icon.png"));
    QImage image = base.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (look == TrayStatus::Look::Stopped)
        return QPixmap::fromImage(greyed(image));

    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // At 16 px the badge is 9 px across: big enough to tell its colour at a glance.
    const qreal diameter = std::max<qreal>(9, size * 0.56);
    const QRectF badge(size - diameter, size - diameter, diameter, diameter);
    // The white disc stays visible as a ring around the smaller coloured one. At 16 px the ring is
    // held at 1.5, leaving 6 px of colour; at 64 px it is 4 of a 35.84 px badge.
    const qreal ring = std::max<qreal>(1.5, size / 16.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(badge);
    painter.setBrush(look == TrayStatus::Look::Connected ? connectedBadge : changingBadge);
    painter.drawEllipse(badge.adjusted(ring, ring, -ring, -ring));
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

namespace TrayIcons {

QIcon icon(TrayStatus::Look look)
{
    QIcon icon;
    for (int size : {16, 20, 22, 24, 32, 48, 64})
        icon.addPixmap(draw(look, size));
    return icon;
}

} // namespace TrayIcons
