import QtQuick
import QtQuick.Controls
import Orvane

// The text button that switches between the log-in and registration forms.
AccessibleButton {
    id: button
    flat: true
    font.pixelSize: 15
    font.weight: Font.DemiBold
    contentItem: Text {
        text: button.text
        font: button.font
        color: Qt.rgba(ColorUtils.fontColor.r, ColorUtils.fontColor.g, ColorUtils.fontColor.b, 0.9)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Item {}
}
