import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Orvane

// A page's top bar: the back arrow, the bold title, and (when `refreshable`) a refresh
// button at the right.
Item {
    id: bar
    property string title
    property bool refreshable: false
    signal refreshRequested()

    implicitHeight: 44

    BackButton {
        objectName: "topBarBack"
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
    }
    Text {
        anchors.centerIn: parent
        text: bar.title
        color: ColorUtils.fontColor
        font.pixelSize: 17
        font.bold: true
        elide: Text.ElideRight
        width: Math.min(implicitWidth, parent.width - 2 * 52)
        horizontalAlignment: Text.AlignHCenter
    }
    Pressable {
        id: refresh
        objectName: "topBarRefresh"
        visible: bar.refreshable
        width: 44
        height: 44
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
        hoverEnabled: true
        focusRadius: 22
        Accessible.name: qsTr("刷新")
        onActivated: bar.refreshRequested()
        ToolTip.visible: refresh.hovered
        ToolTip.text: qsTr("刷新")

        // A circular arrow.
        Shape {
            anchors.centerIn: parent
            width: 20
            height: 20
            ShapePath {
                strokeColor: ColorUtils.fontColor
                strokeWidth: 2.2
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                startX: 17; startY: 10
                PathArc { x: 10; y: 3; radiusX: 7; radiusY: 7; useLargeArc: true }
                PathMove { x: 10; y: 3 }
                PathLine { x: 13.5; y: 1 }
                PathMove { x: 10; y: 3 }
                PathLine { x: 13; y: 6 }
            }
        }
    }
}
