#pragma once

#include <QByteArray>
#include <QPointF>
#include <QSizeF>

#include <vector>

// A picture made of round dots in one colour, read from an SVG of <circle> elements
// (the home screen's world map): where the dots are and how large, in the picture's
// own units, and how opaque. The colour is left out: the screen tints the picture.
struct DotPicture {
    struct Dot {
        QPointF centre;
        double radius = 0;
        double opacity = 1; // its own and its groups' opacities multiplied
        bool operator==(const Dot &) const = default;
    };
    QSizeF size; // the view box's (or the width and height given)
    std::vector<Dot> dots;

    bool isEmpty() const { return dots.empty() || size.isEmpty(); }

    // The circles of `svg`, with "opacity" and "fill-opacity" on them and on their
    // enclosing groups. Anything else is ignored. Text that is not well-formed XML gives
    // no dots; a picture without a size is empty too (isEmpty()).
    static DotPicture parse(const QByteArray &svg);
};
