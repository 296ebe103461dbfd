import QtQuick
import Orvane

// Placeholder of the home screen (connection button, rates, node choice): the
// connection screens replace it.
Rectangle {
    objectName: "homePage"
    color: ColorUtils.surfaceColor
    Text {
        anchors.centerIn: parent
        text: "Home"
        color: ColorUtils.fontColor
        font.pixelSize: 22
        font.bold: true
    }
}
