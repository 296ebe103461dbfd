import QtQuick
import QtQuick.Shapes
import Orvane

// The node card under the connect button: the current choice's picture and name; a
// tap opens the node screen.
Pressable {
    id: card
    objectName: "proxyNodeView"

    property string title      // translated
    property string flagUrl    // "" for the generic picture
    signal tapped()

    width: Math.min(0.8 * (Window.window ? Window.window.width : 550), 350)
    height: 70
    Accessible.name: qsTr("切换节点") + " " + title
    focusRadius: 16
    onActivated: card.tapped()

    SoftShadow {
        anchors.fill: bar
        cornerRadius: bar.radius
        color: ColorUtils.isDarkMode ? ColorUtils.priColor
                                     : Qt.rgba(ColorUtils.priColor.r, ColorUtils.priColor.g, ColorUtils.priColor.b, 100 / 255)
    }
    Rectangle {
        id: bar
        anchors.fill: parent
        radius: 16
        color: ColorUtils.surfaceColor
    }

    Item {
        id: icon
        objectName: "nodeIcon"
        anchors { left: parent.left; leftMargin: 6; verticalCenter: parent.verticalCenter }
        width: 60
        height: 60
        Rectangle {
            anchors.centerIn: parent
            width: 48
            height: 48
            radius: 24
            color: ColorUtils.priColor
            visible: card.flagUrl === ""
            Image {
                objectName: "genericPicture"
                anchors.centerIn: parent
                width: 38
                height: 38
                source: "image://picture/plain/qrc:/assets/images/lan.svg"
                sourceSize: Qt.size(76, 76)
            }
        }
        Image {
            objectName: "flagPicture"
            anchors.centerIn: parent
            width: 48
            height: 48
            visible: card.flagUrl !== ""
            source: card.flagUrl === "" ? "" : "image://picture/round/" + card.flagUrl
            sourceSize: Qt.size(96, 96)
        }
    }

    Column {
        anchors { left: icon.right; leftMargin: 10; right: arrow.left; verticalCenter: parent.verticalCenter }
        spacing: 3
        Text {
            text: qsTr("切换节点")
            color: ColorUtils.fontColor
            font.pixelSize: 16
        }
        Text {
            objectName: "nodeTitle"
            width: parent.width
            text: card.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Qt.rgba(ColorUtils.fontColor.r, ColorUtils.fontColor.g, ColorUtils.fontColor.b, 0.6)
            font.pixelSize: 13
        }
    }

    Shape {
        id: arrow
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        width: 10
        height: 16
        ShapePath {
            strokeColor: ColorUtils.fontColor
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: 2; startY: 2
            PathLine { x: 8; y: 8 }
            PathLine { x: 2; y: 14 }
        }
    }
}
