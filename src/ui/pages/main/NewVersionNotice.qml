import QtQuick
import QtQuick.Controls
import Orvane

// The new-version notice: stays until the program ends; its button opens the download
// page and leaves the notice where it is.
FocusPopup {
    id: notice
    objectName: "newVersionNotice"
    signal downloadRequested()

    modal: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: 300
    padding: 22
    background: Rectangle { color: "white"; radius: 14 }
    Overlay.modal: Rectangle { color: "#99000000" }

    contentItem: Column {
        spacing: 16
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("提示!")
            color: "#1F2937"
            font.pixelSize: 18
            font.bold: true
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Update New Version？")
            color: "#374151"
            font.pixelSize: 16
        }
        AccessibleButton {
            id: button
            objectName: "newVersionOk"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 38
            text: qsTr("确定")
            onClicked: notice.downloadRequested()
            contentItem: Text {
                text: button.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: "white"
                font.pixelSize: 15
                font.bold: true
            }
            background: Rectangle {
                radius: 19
                color: ColorUtils.priColor
                opacity: button.down ? 0.8 : 1.0
            }
        }
    }
}
