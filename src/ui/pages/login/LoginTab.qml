import QtQuick
import QtQuick.Shapes
import Orvane

// One of the two tabs over a log-in form: an icon (envelope or phone) and the label;
// blue while its form is shown, faint grey otherwise.
Pressable {
    id: tab
    property string label
    property bool phone: false
    property bool selected: false

    readonly property color ink: selected ? "white" : ColorUtils.fontColor

    implicitHeight: 42
    cursorShape: Qt.PointingHandCursor
    focusRadius: 12
    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.selectable: true
    Accessible.selected: selected

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: tab.selected ? "#3B82F6" : Qt.rgba(0.5, 0.5, 0.55, ColorUtils.isDarkMode ? 0.18 : 0.10)
    }

    Row {
        anchors.centerIn: parent
        spacing: 8
        Item {
            width: 18
            height: 18
            anchors.verticalCenter: parent.verticalCenter
            // Envelope.
            Shape {
                anchors.fill: parent
                visible: !tab.phone
                ShapePath {
                    strokeColor: tab.ink
                    strokeWidth: 1.6
                    fillColor: "transparent"
                    joinStyle: ShapePath.RoundJoin
                    startX: 1.5; startY: 3.5
                    PathLine { x: 16.5; y: 3.5 }
                    PathLine { x: 16.5; y: 14.5 }
                    PathLine { x: 1.5; y: 14.5 }
                    PathLine { x: 1.5; y: 3.5 }
                    PathLine { x: 9; y: 9.5 }
                    PathLine { x: 16.5; y: 3.5 }
                }
            }
            // Phone.
            Rectangle {
                visible: tab.phone
                x: 4; y: 1
                width: 10; height: 16
                radius: 2.5
                color: "transparent"
                border.width: 1.6
                border.color: tab.ink
                Rectangle {
                    width: 3; height: 1.6; radius: 0.8
                    anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 2.5 }
                    color: tab.ink
                }
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            // A long translation shrinks to fit beside the icon.
            width: Math.min(implicitWidth, tab.width - 18 - 8 - 20)
            height: 20
            verticalAlignment: Text.AlignVCenter
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            text: tab.label
            color: tab.ink
            font.pixelSize: 15
            font.bold: tab.selected
        }
    }
}
