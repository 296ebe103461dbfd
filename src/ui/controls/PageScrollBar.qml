import QtQuick
import QtQuick.Controls

// A scrolling page's bar, there for the pointer. The keyboard reaches every control of
// the page with Tab and scrolls it into sight, so screen readers are not shown an
// unnamed bar besides.
ScrollBar {
    policy: ScrollBar.AsNeeded
    Accessible.ignored: true
}
