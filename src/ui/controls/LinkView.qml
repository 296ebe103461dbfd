import QtQuick
import QtQuick.Shapes
import Orvane

// The live rates: upload in green, download in blue, each behind its arrow. The home
// screen formats the texts.
Row {
    id: view
    property string uploadText
    property string downloadText

    spacing: 0
    // A fixed model: the texts change many times a second and must not rebuild the row.
    Repeater {
        model: [{ name: "upload", colour: "#4CAF50", up: true },
                { name: "download", colour: "#2196F3", up: false }]
        // The arrows say which rate is which; a screen reader hears it as the
        // description beside the figure.
        Item {
            width: view.width / 2
            height: 24
            Row {
                anchors.centerIn: parent
                spacing: 6
                Shape {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 16
                    rotation: modelData.up ? 0 : 180
                    ShapePath {
                        strokeColor: modelData.colour
                        strokeWidth: 2
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        startX: 7; startY: 15
                        PathLine { x: 7; y: 2 }
                        PathMove { x: 2; y: 7 }
                        PathLine { x: 7; y: 2 }
                        PathLine { x: 12; y: 7 }
                    }
                }
                Text {
                    objectName: modelData.name + "Rate"
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.up ? view.uploadText : view.downloadText
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.description: modelData.up ? qsTr("上传速度") : qsTr("下载速度")
                    color: modelData.colour
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
            }
        }
    }
}
