import QtQuick
import Orvane

// Placeholder of the home screen (connection button, rates, node choice): the
// connection screens replace it.
Rectangle {
    objectName: "homePage"
    // In dark mode the backdrop's gradient covers the page: no fill beneath it.
    color: ColorUtils.isDarkMode ? "transparent" : ColorUtils.surfaceColor
    HomeBackdrop {
        anchors.fill: parent
    }
    Text {
        anchors.centerIn: parent
        text: "Home"
        color: ColorUtils.fontColor
        font.pixelSize: 22
        font.bold: true
    }
}
