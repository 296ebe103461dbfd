import QtQuick
import Orvane

// One row of an account page menu card: the icon on a tile of its accent colour, the
// label, a forward arrow; a tap anywhere on the row runs it.
Pressable {
    id: row
    property string label
    property url icon
    property color accent
    property bool divider: false
    signal tapped()

    height: 60
    hoverEnabled: true
    Accessible.name: label
    focusRadius: 16
    onActivated: row.tapped()

    Rectangle {
        anchors { fill: parent; margins: 4 }
        radius: 12
        color: ColorUtils.fontColor
        opacity: row.down ? 0.08 : row.hovered ? 0.04 : 0
    }

    Rectangle {
        id: tile
        anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
        width: 38; height: 38; radius: 10
        color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, ColorUtils.isDarkMode ? 0.2 : 0.14)
        Image {
            anchors.centerIn: parent
            width: 20; height: 20
            source: "image://picture/tinted/" + String(row.accent).substring(1) + "/" + row.icon
            sourceSize: Qt.size(40, 40)
        }
    }

    Text {
        anchors { left: tile.right; leftMargin: 14; right: arrow.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        text: row.label
        color: ColorUtils.fontColor
        font.pixelSize: 15
        font.weight: Font.Medium
        elide: Text.ElideRight
    }

    Image {
        id: arrow
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        width: 16; height: 16
        source: "image://picture/tinted/" + String(ColorUtils.secondaryFontColor).substring(1)
                + "/qrc:/assets/images/mine/arrow.svg"
        sourceSize: Qt.size(32, 32)
    }

    Rectangle {
        visible: row.divider
        anchors { left: tile.right; leftMargin: 14; right: parent.right; rightMargin: 16; bottom: parent.bottom }
        height: 1
        color: Qt.rgba(ColorUtils.secondaryFontColor.r, ColorUtils.secondaryFontColor.g,
                       ColorUtils.secondaryFontColor.b, 0.15)
    }
}
