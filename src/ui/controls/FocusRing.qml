import QtQuick
import Orvane

// The keyboard focus ring: a thin outline round `target` (its parent by default) while
// the target holds a focus the keyboard gave it. A pointer press hides it again, so the
// look of a control changes for keyboard users only. A control reached with Tab is
// scrolled into sight.
Rectangle {
    id: ring
    objectName: "focusRing"
    property Item target: parent
    // The outline's corners follow the target's (a circle stays a circle).
    property real targetRadius: target && target.radius !== undefined ? target.radius : 6
    readonly property bool shown: !!target && target.activeFocus && KeyboardFocus.visible

    x: -3
    y: -3
    width: (target ? target.width : 0) + 6
    height: (target ? target.height : 0) + 6
    z: 1000
    radius: targetRadius + 3
    color: "transparent"
    border.width: 2
    border.color: ColorUtils.priColor
    visible: shown
    onShownChanged: if (shown) KeyboardFocus.reveal(target)
}
