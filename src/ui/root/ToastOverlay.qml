import QtQuick
import Orvane

// The app-wide toast/loading layer. It has no mouse area, so input passes through.
Item {
    id: overlay
    objectName: "toastOverlay"
    z: 1000

    // Built at the first toast and kept: the frame's first picture has no text to lay
    // out, so the fonts are read after it.
    property bool built: false

    Loader {
        anchors.fill: parent
        active: Toast.shown || overlay.built
        onLoaded: overlay.built = true
        sourceComponent: Component {
            Rectangle {
                id: box
                objectName: "toastBox"
                visible: Toast.shown
                anchors.centerIn: parent
                width: Math.min(overlay.width - 80, content.implicitWidth + 40)
                height: content.implicitHeight + 32
                radius: Toast.radius
                color: Toast.backgroundColor

                Column {
                    id: content
                    anchors.centerIn: parent
                    spacing: 12

                    FadingCircle {
                        objectName: "toastSpinner"
                        visible: Toast.kind === Toast.Loading
                        width: Toast.indicatorSize
                        height: Toast.indicatorSize
                        color: Toast.foregroundColor
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    Text {
                        objectName: "toastIcon"
                        visible: Toast.kind === Toast.Info || Toast.kind === Toast.Error
                        text: Toast.kind === Toast.Error ? "\u2716" : "\u2139"
                        color: Toast.foregroundColor
                        font.pixelSize: 28
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    // An alert for screen readers: showing it, and every new text it takes,
                    // reaches them as the alert's showing state and name.
                    Text {
                        objectName: "toastText"
                        visible: text.length > 0
                        text: Toast.text
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                        color: Toast.foregroundColor
                        font.pixelSize: 14
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        width: Math.min(implicitWidth, overlay.width - 120)
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                }
            }
        }
    }
}
