import QtQuick
import Orvane

// A card of the account page's menu: one row per entry, a thin line between rows.
// `entries`: [{ name, label (translation key), icon, accent }]; a tap on a row emits
// `activated` with the entry's name.
Item {
    id: card
    property var entries: []
    signal activated(string name)

    implicitHeight: rows.height

    SoftShadow {
        anchors.fill: background
        cornerRadius: background.radius
        color: ColorUtils.shadowColor
        blur: 12
        verticalOffset: 3
    }
    Rectangle {
        id: background
        anchors.fill: parent
        radius: 16
        color: ColorUtils.surfaceColor
        border.color: ColorUtils.isDarkMode ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.04)
    }

    Column {
        id: rows
        width: parent.width
        Repeater {
            model: card.entries
            MineMenuRow {
                width: rows.width
                objectName: modelData.name
                label: qsTr(modelData.label)
                icon: modelData.icon
                accent: modelData.accent
                divider: index < card.entries.length - 1
                onTapped: card.activated(modelData.name)
            }
        }
    }
}
