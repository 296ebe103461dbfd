import QtQuick
import Orvane

// The send-code button inside a code input: an outlined pill with the label.
Pressable {
    id: button
    property string label
    signal pressed()

    width: 80
    height: 32
    focusRadius: height / 2
    Accessible.name: label
    onActivated: button.pressed()

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "transparent"
        border.width: 1
        border.color: ColorUtils.priColor
    }

    Text {
        anchors.centerIn: parent
        // A longer translation shrinks to fit the pill rather than spill out of it.
        width: parent.width - 10
        horizontalAlignment: Text.AlignHCenter
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 8
        text: button.label
        color: ColorUtils.priColor
        font.pixelSize: 12
    }
}
