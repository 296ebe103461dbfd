#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>

// The soft shadow a rounded rectangle casts, painted once on the CPU: the rectangle's
// coverage blurred by a Gaussian kernel in two passes (across, then down), each pass's
// result stretched by the spread and kept in 8 bits as a texture would, then tinted.
// The same curve as a two-pass blur on the graphics card, without its shaders and
// intermediate textures for a shadow that never changes.
struct SoftShadowLook {
    QSizeF size;             // the rectangle's, in points
    double cornerRadius = 0; // in points
    QColor color = Qt::black;
    double blur = 10;   // the kernel's reach either side, in points
    double spread = 0;  // 0 to 1: how far the full colour reaches out before it fades
    double dpr = 1;     // pixels per point

    bool operator==(const SoftShadowLook &) const = default;

    // How far the picture reaches beyond the rectangle on every side, in pixels.
    int marginPixels() const;
};

// The shadow for `look`: premultiplied ARGB, marginPixels() wider than the rectangle on
// each side, the rectangle's own pixels included. Empty for an empty rectangle.
QImage paintSoftShadow(const SoftShadowLook &look);
