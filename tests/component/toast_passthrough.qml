import QtQuick
import Orvane

Item {
    width: 300
    height: 300
    property int clicks: 0
    Rectangle {
        anchors.fill: parent
        color: "#12162A"
    }
    MouseArea {
        anchors.fill: parent
        onClicked: parent.clicks++
    }
    ToastOverlay {
        anchors.fill: parent
    }
}
