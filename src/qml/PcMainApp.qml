import QtQuick
import Orvane

// Root view: title strip, side navigation and page area. The overlay sits above all.
Rectangle {
    id: root
    objectName: "pcMainApp"
    width: 550
    height: 750
    color: "#1B2036"
    radius: 10

    Rectangle {
        id: titleStrip
        objectName: "titleStrip"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 30
        color: "transparent"
        Text {
            anchors.centerIn: parent
            text: qsTr("Orvane")
            color: "#B0B8C1"
            font.pixelSize: 13
        }
    }

    Row {
        anchors { left: parent.left; right: parent.right; top: titleStrip.bottom; bottom: parent.bottom }

        Rectangle {
            id: sideNav
            width: 70
            height: parent.height
            color: "#232A45"
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 30
                width: 50
                height: 50
                source: "qrc:/assets/images/icon.png"
                sourceSize: Qt.size(100, 100)
            }
        }

        Item {
            width: parent.width - sideNav.width
            height: parent.height
            Rectangle {
                anchors { fill: parent; topMargin: 8; rightMargin: 8; bottomMargin: 8 }
                radius: 8
                color: "#12162A"
                Text {
                    anchors.centerIn: parent
                    text: qsTr("Orvane")
                    color: "#FFFFFF"
                    font.pixelSize: 28
                    font.bold: true
                }
            }
        }
    }

    ToastOverlay {
        anchors.fill: parent
    }
}
