import QtQuick
import Orvane

// The title strip: 6 px of padding, then 30 px in a fixed light blue in both themes.
// Pulling it moves the window; its two buttons hide the window to the tray.
Item {
    id: header
    objectName: "indexPageHeader"
    height: 36

    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 30
        color: "#E4F1F9"

        MouseArea {
            objectName: "dragArea"
            anchors.fill: parent
            onPressed: AppServices.startWindowDrag(header.Window.window)
        }

        Row {
            anchors { left: parent.left; leftMargin: 10; verticalCenter: parent.verticalCenter }
            spacing: 8
            Repeater {
                // Both hide the window; screen readers hear them as close and minimise.
                model: [{ name: "closeButton", icon: "qrc:/assets/images/close.svg", key: "关闭" },
                        { name: "offlineButton", icon: "qrc:/assets/images/offline.svg", key: "最小化" }]
                Pressable {
                    objectName: modelData.name
                    width: 16
                    height: 16
                    focusRadius: 3
                    Accessible.name: qsTr(modelData.key)
                    onActivated: AppServices.hideWindow(header.Window.window)
                    Image {
                        anchors.fill: parent
                        source: "image://picture/plain/" + modelData.icon
                        sourceSize: Qt.size(32, 32)
                    }
                }
            }
        }
    }
}
