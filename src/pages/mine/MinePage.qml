import QtQuick
import Orvane

// Placeholder of the account page: the account screens replace it.
Rectangle {
    objectName: "minePage"
    color: ColorUtils.surfaceColor
    Text {
        anchors.centerIn: parent
        text: "Account"
        color: ColorUtils.fontColor
        font.pixelSize: 22
        font.bold: true
    }
}
