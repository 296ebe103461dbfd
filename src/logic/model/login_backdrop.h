#pragma once

#include <QList>

// The decorations behind the log-in page that stay put across rebuilds: the six small
// dots of the dark theme, each drawn from a generator seeded with its index.
namespace LoginBackdrop {

struct Dot {
    double x = 0;       // left edge, as a share of the page's width (0 to 0.95)
    double y = 0;       // top edge, as a share of the page's height (0 to 0.95)
    double size = 4;    // side in pixels, 4 to 12
    double opacity = 0; // 0.1 to 0.3
};

inline constexpr int dotCount = 6;

// The dot of `index` (0 to 5): the same on every call.
Dot dot(int index);
QList<Dot> dots();

} // namespace LoginBackdrop
