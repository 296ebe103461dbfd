import QtQuick
import QtQuick.Controls
import Orvane

// A form's main button: a pill in the primary colour (80 %), the label bold with some
// letter spacing.
AccessibleButton {
    id: button
    implicitHeight: 50
    font.pixelSize: 17
    font.bold: true
    font.letterSpacing: 1.3
    contentItem: Text {
        text: button.text
        font: button.font
        color: ColorUtils.fontColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: height / 2
        color: Qt.rgba(ColorUtils.priColor.r, ColorUtils.priColor.g, ColorUtils.priColor.b, button.down ? 0.65 : 0.8)
    }
}
