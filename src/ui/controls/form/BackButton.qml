import QtQuick
import QtQuick.Shapes
import Orvane

// A 44 × 44 back arrow that closes the current page.
Item {
    id: button
    signal pressed()
    width: 44
    height: 44
    function activate() {
        button.pressed()
        Navigation.pop()
    }
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("返回")
    Accessible.onPressAction: button.activate()
    Keys.onReturnPressed: button.activate()
    Keys.onEnterPressed: button.activate()
    Keys.onSpacePressed: button.activate()
    FocusRing { targetRadius: 22 }

    Shape {
        anchors.centerIn: parent
        width: 20
        height: 20
        ShapePath {
            strokeColor: ColorUtils.fontColor
            strokeWidth: 2.4
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: 12; startY: 3
            PathLine { x: 4; y: 10 }
            PathLine { x: 12; y: 17 }
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: button.activate()
    }
}
