import QtQuick
import Orvane

// Something a person presses: a click, Return, Enter or Space while it has the focus,
// and a screen reader's press action all emit `activated`. It takes the focus with
// Tab and shows the focus ring then. Its content goes inside it as children.
Item {
    id: pressable
    signal activated()
    // The pointer holds it down / rests on it.
    readonly property alias down: area.pressed
    readonly property alias hovered: area.containsMouse
    property alias hoverEnabled: area.hoverEnabled
    property alias cursorShape: area.cursorShape
    // The focus ring's corner radius (the pressable's own shape).
    property real focusRadius: 6
    // How far the pointer's target reaches beyond the bounds (a small control's).
    property real hitMargin: 0

    function activate() {
        if (enabled)
            activated()
    }

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.focusable: true
    Accessible.onPressAction: activate()
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()
    Keys.onSpacePressed: activate()

    MouseArea {
        id: area
        anchors.fill: parent
        anchors.margins: -pressable.hitMargin
        onClicked: pressable.activate()
    }
    FocusRing { targetRadius: pressable.focusRadius }
}
