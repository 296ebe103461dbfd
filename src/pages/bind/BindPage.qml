import QtQuick
import Orvane

// Placeholder of the e-mail binding page: the account menu pushes it.
Rectangle {
    objectName: "bindPage"
    color: ColorUtils.surfaceColor

    TopBar {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: qsTr("bind_email")
    }
}
