import QtQuick
import QtQuick.Shapes
import Orvane

// A 44 × 44 back arrow that closes the current page.
Pressable {
    id: button
    signal pressed()
    width: 44
    height: 44
    function goBack() {
        button.pressed()
        Navigation.pop()
    }
    Accessible.name: qsTr("返回")
    focusRadius: 22
    onActivated: button.goBack()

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
}
