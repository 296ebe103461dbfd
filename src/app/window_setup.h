#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QQmlEngine;
class QQuickView;
class QScreen;

// The main window's fixed shape: 550 × 750 logical pixels, frameless, not resizable,
// centred on the display under the mouse cursor.
namespace WindowSetup {

inline constexpr QSize kWindowSize{550, 750};

// The top-left corner that centres `size` in `available`.
QRect centredIn(const QRect &available, const QSize &size);

// The screen holding `cursor`, else the primary screen.
QScreen *screenAt(const QPoint &cursor);

// Lets the engine find the Orvane QML module compiled into the program.
void prepareEngine(QQmlEngine *engine);

// Creates the (still empty) main window in its fixed shape, shown unless `show` is false.
QQuickView *createMainWindow(bool show = true);

// With ORVANE_FIRST_FRAME_STAMP set to a file name, writes the steady clock's
// nanoseconds there (start-up timing): called when a window built has put its first
// frame on screen.
void stampFirstFrame();

// Shows a hidden or minimised window, restores its fixed shape and focuses it.
void bringToFront(QQuickView *view);

} // namespace WindowSetup
