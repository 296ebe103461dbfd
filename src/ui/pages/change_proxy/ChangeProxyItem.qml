import QtQuick
import Qt5Compat.GraphicalEffects
import Orvane

// One row of the node screen: the region's picture, its name, the delay badge, the
// signal bars and the selection marker, on a rounded card that is one button. `row`
// is a row of ChangeProxyState (header or region); the rules behind it live there.
Pressable {
    id: item

    property var row: ({})
    // The colour of the lit signal bars.
    property color signalColor: "#22C55E"
    // The colour of the other bars.
    property color unlitSignalColor: "#33000000"
    signal tapped()

    readonly property string groupKey: row.groupKey || ""
    readonly property string displayName: row.displayName || ""
    readonly property int delay: row.delay || 0
    readonly property int level: row.level || 0
    readonly property bool selected: !!row.selected
    readonly property bool dark: ColorUtils.isDarkMode

    function getDelayTitle() { return row.delayTitle || "" }
    // Tone 0 is the palette's secondary colour; the other tones carry their own.
    function getDelayColor() { return row.delayTone ? row.delayColor : ColorUtils.secondaryFontColor }
    function getImage() {
        if (groupKey === "auto")
            return "qrc:/assets/images/lan.svg"
        if (groupKey === "CN")
            return "qrc:/assets/images/mainland.svg"
        const flag = AppServices.flagUrl(groupKey)
        return flag !== "" ? flag : "qrc:/assets/images/lan.svg"
    }
    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    objectName: "proxyRow_" + groupKey
    implicitHeight: 72
    cursorShape: Qt.PointingHandCursor
    Accessible.name: qsTr(displayName)
    // What the row shows beside its name: the delay, and whether it is the choice.
    Accessible.description: getDelayTitle()
    Accessible.selectable: true
    Accessible.selected: selected
    focusRadius: 20
    onActivated: item.tapped()

    // A primary-coloured glow in dark mode, a faint shadow below the card in light mode.
    RectangularGlow {
        x: card.x
        y: card.y + (item.dark ? 0 : 2)
        width: card.width
        height: card.height
        glowRadius: item.dark ? 10 : 6
        spread: item.dark ? 0.05 : 0.0
        cornerRadius: card.radius + glowRadius
        color: item.dark ? item.withAlpha(ColorUtils.priColor, 0.22) : Qt.rgba(0, 0, 0, 0.07)
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 20
        color: item.withAlpha(ColorUtils.surfaceColor, 180 / 255)
        opacity: item.down ? 0.8 : 1

        // Left: the picture in its circular frame.
        Item {
            id: picture
            objectName: "rowPicture"
            width: 48
            height: 48
            anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }

            RectangularGlow {
                anchors.fill: parent
                glowRadius: 6
                spread: 0.1
                cornerRadius: width / 2 + glowRadius
                color: item.withAlpha(ColorUtils.priColor, item.dark ? 0.45 : 0.25)
            }
            // The automatic choice, and a region without a flag: the globe on a disc.
            Rectangle {
                visible: item.groupKey === "auto" || (item.groupKey !== "CN" && flag.url === "")
                anchors.fill: parent
                radius: width / 2
                color: item.groupKey === "auto" ? ColorUtils.priColor : ColorUtils.secondaryFontColor
                Image {
                    anchors.fill: parent
                    source: "qrc:/assets/images/lan.svg"
                    sourceSize: Qt.size(96, 96)
                }
            }
            Image {
                visible: item.groupKey === "CN"
                anchors.centerIn: parent
                width: 40
                height: 40
                source: visible ? item.getImage() : ""
                sourceSize: Qt.size(80, 80)
            }
            // The region's flag, cut round.
            Image {
                id: flag
                readonly property string url: item.groupKey !== "auto" && item.groupKey !== "CN"
                                               ? AppServices.flagUrl(item.groupKey) : ""
                visible: url !== ""
                anchors.fill: parent
                source: url === "" ? "" : "image://picture/round/" + url
                sourceSize: Qt.size(96, 96)
            }
        }

        Column {
            anchors {
                left: picture.right; leftMargin: 14
                right: trailing.left; rightMargin: 10
                verticalCenter: parent.verticalCenter
            }
            spacing: 3
            Text {
                objectName: "rowName"
                width: parent.width
                text: qsTr(item.displayName)
                color: ColorUtils.fontColor
                font.pixelSize: 15
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                visible: item.groupKey !== "auto" && item.groupKey !== "CN"
                text: "5+ Nodes"
                color: item.withAlpha(ColorUtils.fontColor, 120 / 255)
                font.pixelSize: 11
            }
        }

        Row {
            id: trailing
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            spacing: 10

            Rectangle {
                objectName: "delayBadge"
                anchors.verticalCenter: parent.verticalCenter
                width: badgeText.implicitWidth + 16
                height: badgeText.implicitHeight + 6
                radius: 12
                color: item.withAlpha(item.getDelayColor(), 0.1)
                border.width: 1
                border.color: item.withAlpha(item.getDelayColor(), 0.3)
                Text {
                    id: badgeText
                    objectName: "delayText"
                    anchors.centerIn: parent
                    text: item.getDelayTitle()
                    color: item.getDelayColor()
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                }
            }

            // Five bars 2 wide, 4 to 12 high, 1 apart, on a common bottom line.
            Item {
                objectName: "signalBars"
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 12
                Row {
                    anchors { bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
                    spacing: 1
                    Repeater {
                        model: 5
                        Rectangle {
                            objectName: "signalBar" + index
                            readonly property bool lit: index < item.level
                            y: 12 - height
                            width: 2
                            height: 4 + 2 * index
                            color: lit ? item.signalColor : item.unlitSignalColor
                        }
                    }
                }
            }

            Rectangle {
                objectName: "selectionMarker"
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                radius: 12
                color: item.selected ? ColorUtils.priColor : ColorUtils.borderColor
                Image {
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    source: "qrc:/assets/images/start_btn.svg"
                    sourceSize: Qt.size(28, 28)
                }
            }
        }
    }
}
