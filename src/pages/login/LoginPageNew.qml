import QtQuick
import Orvane

// Placeholder of the log-in page (e-mail and password, registration, device account):
// the account screens replace it. Pages push it when an action needs a signed-in user.
Rectangle {
    objectName: "loginPage"
    color: ColorUtils.surfaceColor

    TopBar {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: qsTr("登录")
    }
    Text {
        anchors.centerIn: parent
        text: "Log in"
        color: ColorUtils.fontColor
        font.pixelSize: 22
        font.bold: true
    }
}
