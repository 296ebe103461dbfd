#pragma once

#include "ui/effects/backdrop_items.h"

#include <QtQml/qqmlregistration.h>

#include <array>

// The account page's background: a diagonal gradient from the top-left to the
// bottom-right corner whose outer colours drift with a 15-second phase.
namespace MinePageBackground {

// The three colours at the stops 0, 0.6 and 1 for t (0 to 1, the eased phase), ARGB.
// With a = t × π/2: the first blends A into B by clamp(0.5 + 0.3 sin a), the middle is
// the palette's surface colour, the last blends C into D by clamp(0.5 + 0.3 cos a);
// each channel is rounded to the nearest whole number, halves away from zero.
std::array<quint32, 3> colours(double t, bool dark);

// The shapes to draw for `phase` (linear, 0 to 1): the phase is eased in and out first.
Backdrop::Shapes paint(double phase, bool dark, double w, double h);

} // namespace MinePageBackground

// The background as an item: `phase` from the page's clock, `dark` from the palette.
class MinePageBackdrop : public BackdropLayer {
    Q_OBJECT
    QML_ELEMENT

public:
    using BackdropLayer::BackdropLayer;
    Backdrop::Shapes shapes() const override;
};
