#pragma once

#include <QQuickImageProvider>

// Pictures of the program's own resources made ready once on the CPU, for views that
// would otherwise tint or mask them with a shader effect on every frame:
//   image://picture/tinted/RRGGBB/qrc:/path.svg    the picture's shape in one colour
//                                                   (or AARRGGBB)
//   image://picture/round/qrc:/path.svg            the picture filling a circle (cropped)
//   image://picture/plain/qrc:/path.svg            the picture as it is
// (the stock image path asks every installed image plugin for its formats at the first
// picture: the plain kind keeps the window's first pictures from loading them all)
// Drawn at the Image's sourceSize (or the picture's own size). Only resources are
// read; anything else gives no picture.
class PictureProvider : public QQuickImageProvider {
public:
    PictureProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
