import QtQuick
import QtQuick.Controls
import Orvane

// The log-out confirmation: answers "1" (确定) or "0" (取消); a tap outside does
// nothing. Escape closes it without an answer, which logs nobody out, as 取消.
FocusPopup {
    id: confirmation
    objectName: "logoutConfirmation"
    signal answered(string answer)

    function answer(value) {
        close()
        answered(value)
    }

    modal: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: 300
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
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("提示!")
            color: ColorUtils.fontColor
            font.pixelSize: 18
            font.bold: true
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("您确定要退出登录吗")
            color: ColorUtils.secondaryFontColor
            font.pixelSize: 15
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            Repeater {
                model: [{ name: "logoutOk", label: "确定", value: "1" },
                        { name: "logoutCancel", label: "取消", value: "0" }]
                AccessibleButton {
                    id: button
                    objectName: modelData.name
                    readonly property bool primary: index === 0
                    width: 110
                    height: 38
                    text: qsTr(modelData.label)
                    onClicked: confirmation.answer(modelData.value)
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
