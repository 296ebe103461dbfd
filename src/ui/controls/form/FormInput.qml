import QtQuick
import QtQuick.Controls
import Orvane

// A form's single-line input: a pill on the surface colour, bold typed text, the hint
// until something is typed; a password input shows "•" for every character.
TextField {
    id: input
    property string hint
    property bool password: false
    property int hintSize: 16

    implicitHeight: 50
    leftPadding: 20
    rightPadding: 14
    font.family: "Shabnam"
    font.pixelSize: 18
    font.bold: true
    color: ColorUtils.fontColor
    echoMode: password ? TextInput.Password : TextInput.Normal
    passwordCharacter: "•"
    selectByMouse: true
    placeholderText: ""
    Accessible.name: hint
    FocusRing { targetRadius: input.height / 2 }

    Text {
        anchors { left: parent.left; leftMargin: input.leftPadding; verticalCenter: parent.verticalCenter }
        visible: input.length === 0 && !input.preeditText
        text: input.hint
        font.family: "Shabnam"
        font.pixelSize: input.hintSize
        font.bold: true
        color: Qt.rgba(ColorUtils.fontColor.r, ColorUtils.fontColor.g, ColorUtils.fontColor.b, 0.6)
    }

    cursorDelegate: Rectangle {
        width: 2
        color: ColorUtils.priColor
        visible: input.cursorVisible
    }

    background: Rectangle {
        radius: height / 2
        color: ColorUtils.surfaceColor
        border.width: 0.6
        border.color: ColorUtils.fontColor
    }
}
