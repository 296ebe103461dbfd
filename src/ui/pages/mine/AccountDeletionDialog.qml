import QtQuick
import QtQuick.Controls
import Orvane

// The account deletion's confirmation: "取消" closes it, "确定" closes it and emits
// `confirmed`; a tap outside closes it too.
FocusPopup {
    id: dialog
    objectName: "accountDeletionDialog"
    signal confirmed()

    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: 320
    padding: 22
    background: Rectangle {
        color: ColorUtils.surfaceColor
        radius: 14
        border.color: ColorUtils.dividerColor
    }
    Overlay.modal: Rectangle { color: "#99000000" }

    contentItem: Column {
        spacing: 16
        Text {
            width: parent.width
            text: qsTr("确认注销")
            color: ColorUtils.fontColor
            font.pixelSize: 18
            font.bold: true
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: qsTr("注销后将清除所有数据，确定要注销吗？")
            color: ColorUtils.secondaryFontColor
            font.pixelSize: 15
            lineHeight: 1.2
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            Repeater {
                model: [{ name: "deletionCancel", label: "取消", danger: false },
                        { name: "deletionConfirm", label: "确定", danger: true }]
                AccessibleButton {
                    id: action
                    objectName: modelData.name
                    flat: true
                    height: 38
                    text: qsTr(modelData.label)
                    onClicked: {
                        dialog.close()
                        if (modelData.danger)
                            dialog.confirmed()
                    }
                    contentItem: Text {
                        text: action.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: modelData.danger ? "#F44336" : ColorUtils.priColor
                        font.pixelSize: 15
                        font.bold: modelData.danger
                    }
                    background: Rectangle {
                        implicitWidth: 72
                        radius: 8
                        color: action.down ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent"
                    }
                }
            }
        }
    }
}
