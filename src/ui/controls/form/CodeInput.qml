import QtQuick
import Orvane

// The verification-code row: one pill with a 120 px code input on the left and the
// send-code button at the right end.
Rectangle {
    id: row
    property alias text: input.text
    property alias hint: input.hint
    property alias label: send.label
    property alias input: input
    signal sendRequested()

    implicitHeight: 50
    radius: height / 2
    color: ColorUtils.surfaceColor
    border.width: 0.6
    border.color: ColorUtils.fontColor

    FormInput {
        id: input
        objectName: "codeField"
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        width: 120
        height: parent.height
        leftPadding: 10
        hintSize: 15
        inputMethodHints: Qt.ImhDigitsOnly
        background: Item {}
    }
    CodeSendButton {
        id: send
        objectName: "sendCodeButton"
        anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
        onPressed: row.sendRequested()
    }
}
