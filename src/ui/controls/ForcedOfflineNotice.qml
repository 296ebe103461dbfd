import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Orvane

// The forced-off-line notice: a modal notice that only its buttons close.
FocusPopup {
    id: notice
    objectName: "forcedOfflineNotice"
    property string message

    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: 300
    padding: 20
    background: Rectangle {
        color: ColorUtils.surfaceColor
        radius: 14
        border.color: ColorUtils.dividerColor
    }
    Overlay.modal: Rectangle { color: "#99000000" }

    contentItem: Column {
        spacing: 14

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 56
            radius: 28
            color: Qt.rgba(ColorUtils.priColor.r, ColorUtils.priColor.g, ColorUtils.priColor.b, 0.15)
            // A system-update badge: an arrow down onto a bar.
            Shape {
                anchors.centerIn: parent
                width: 28
                height: 28
                ShapePath {
                    strokeColor: ColorUtils.priColor
                    strokeWidth: 3
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    joinStyle: ShapePath.RoundJoin
                    startX: 14; startY: 4
                    PathLine { x: 14; y: 18 }
                    PathMove { x: 8; y: 12 }
                    PathLine { x: 14; y: 18 }
                    PathLine { x: 20; y: 12 }
                    PathMove { x: 5; y: 24 }
                    PathLine { x: 23; y: 24 }
                }
            }
        }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("提示!")
            color: ColorUtils.fontColor
            font.pixelSize: 18
            font.bold: true
        }

        Text {
            objectName: "forcedOfflineMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: qsTr(notice.message)
            color: ColorUtils.secondaryFontColor
            font.pixelSize: 14
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            Repeater {
                model: [{ name: "forcedOfflineCancel", label: "取消" }, { name: "forcedOfflineOk", label: "确定" }]
                AccessibleButton {
                    id: button
                    objectName: modelData.name
                    readonly property bool primary: index === 1
                    width: 110
                    height: 38
                    text: qsTr(modelData.label)
                    onClicked: notice.close()
                    contentItem: Text {
                        text: button.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: button.primary ? "white" : ColorUtils.fontColor
                        font.pixelSize: 14
                        font.bold: button.primary
                    }
                    background: Rectangle {
                        radius: 19
                        color: button.primary ? ColorUtils.priColor : "transparent"
                        border.color: button.primary ? "transparent" : ColorUtils.dividerColor
                        opacity: button.down ? 0.8 : 1.0
                    }
                }
            }
        }
    }
}
