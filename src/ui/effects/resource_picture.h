#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Reads one of the program's own pictures (a resource, ":/…"), scaled to `size` when
// one is given. The reader is told the format by the name's suffix instead of asking
// every installed image plugin to recognise the data: reading a PNG that way loads all
// of them (TIFF, WebP, JPEG… and their libraries), a megabyte and some 10 ms at start.
QImage readResourcePicture(const QString &path, QSize size = {});

// The picture's own size, read from its header without drawing it; invalid when it
// cannot be read.
QSize resourcePictureSize(const QString &path);
