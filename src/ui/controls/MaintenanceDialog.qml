import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Orvane

// The maintenance notice: an animated modal panel that only its button closes. One
// controller (progress, 0 to 1) scales and fades the panel in; confirming runs it back
// to 0, and only a run that reaches 0 closes the notice and reports the confirmation
// (a second tap restarts the run, so the notice closes once).
FocusPopup {
    id: dialog
    objectName: "maintenanceDialog"
    property string message
    signal confirmed()

    property real progress: 0   // the panel's controller: 800 ms each way
    property real pulse: 0.8    // 0.8 to 1.2 and back, 2 s each way, while open
    readonly property bool dark: ColorUtils.isDarkMode
    readonly property color accent: dark ? "#FFB347" : "#F39C12"
    readonly property bool windowShown: body.Window.visibility !== Window.Hidden
                                        && body.Window.visibility !== Window.Minimized

    function handleConfirm() {
        opening.stop()
        closing.stop()
        closing.from = progress
        closing.duration = Math.max(1, Math.round(800 * progress))
        closing.start()
    }

    modal: true
    closePolicy: Popup.NoAutoClose
    parent: Overlay.overlay
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.min(320, Math.max(280, parent.width - 40))
    padding: 20
    scale: 0.3 + 0.7 * AnimationCurves.elasticOut(progress)
    opacity: AnimationCurves.easeInOut(progress)
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.7) }

    onAboutToShow: {
        progress = 0
        opening.start()
        pulsing.start()
    }

    NumberAnimation {
        id: opening
        target: dialog
        property: "progress"
        to: 1
        duration: 800
        paused: running && !dialog.windowShown
    }
    NumberAnimation {
        id: closing
        target: dialog
        property: "progress"
        to: 0
        paused: running && !dialog.windowShown
        onFinished: {
            if (!dialog.opened)
                return
            dialog.close()
            dialog.confirmed()
        }
    }
    SequentialAnimation {
        id: pulsing
        loops: Animation.Infinite
        paused: running && !dialog.windowShown
        NumberAnimation {
            target: dialog; property: "pulse"; from: 0.8; to: 1.2; duration: 2000
            easing: AnimationCurves.easeInOutCurve
        }
        NumberAnimation {
            target: dialog; property: "pulse"; from: 1.2; to: 0.8; duration: 2000
            easing: AnimationCurves.easeInOutCurve
        }
    }

    background: Item {
        RectangularGlow {
            anchors.fill: parent
            glowRadius: 14
            spread: 0.1
            cornerRadius: 20 + glowRadius
            color: dialog.accent
            opacity: dialog.pulse * (dialog.dark ? 0.3 : 0.4)
        }
        Rectangle {
            id: panelShape
            anchors.fill: parent
            radius: 20
            visible: false
        }
        LinearGradient {
            anchors.fill: parent
            source: panelShape
            start: Qt.point(0, 0)
            end: Qt.point(width, height)
            gradient: Gradient {
                GradientStop { position: 0.0; color: dialog.dark ? "#2D2D1B" : "#FFFDF8" }
                GradientStop { position: 0.5; color: dialog.dark ? "#1A1A0F" : "#FDFDF2" }
                GradientStop { position: 1.0; color: dialog.dark ? "#3A3A1F" : "#FAFAE8" }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(dialog.accent.r, dialog.accent.g, dialog.accent.b,
                                  Math.min(1, dialog.pulse * (dialog.dark ? 0.4 : 0.5)))
        }
    }

    contentItem: Column {
        id: body
        spacing: 18

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            Item {
                width: 48
                height: 48
                RadialGradient {
                    anchors.fill: parent
                    source: Rectangle { width: 48; height: 48; radius: 24 }
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: Qt.rgba(dialog.accent.r, dialog.accent.g, dialog.accent.b, 0.35) }
                        GradientStop { position: 0.5; color: Qt.rgba(dialog.accent.r, dialog.accent.g, dialog.accent.b, 0.12) }
                        GradientStop { position: 1.0; color: "transparent" }
                    }
                }
                Image {
                    id: wrench
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    scale: dialog.pulse
                    source: "qrc:/assets/images/wrench.svg"
                    sourceSize: Qt.size(48, 48)
                    visible: false
                }
                ColorOverlay {
                    anchors.fill: wrench
                    scale: dialog.pulse
                    source: wrench
                    color: dialog.accent
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "🔧 系统维护"
                color: dialog.accent
                font.pixelSize: 18
                font.bold: true
            }
        }

        Rectangle {
            id: messageBox
            width: parent.width
            // Grows with the text, up to what the window leaves; a longer text scrolls.
            readonly property real roomLeft: dialog.parent.height - 260
            height: Math.min(messageText.implicitHeight + 24, Math.max(80, roomLeft))
            radius: 12
            color: dialog.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(0, 0, 0, 0.03)
            border.color: dialog.dark ? Qt.rgba(1, 1, 1, 0.10) : Qt.rgba(0, 0, 0, 0.10)

            Flickable {
                objectName: "maintenanceScroll"
                anchors { fill: parent; margins: 12 }
                contentHeight: messageText.implicitHeight
                clip: true
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: PageScrollBar {}
                Text {
                    id: messageText
                    objectName: "maintenanceMessage"
                    width: parent.width
                    text: dialog.message
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                    horizontalAlignment: Text.AlignHCenter
                    lineHeight: 1.4
                    color: ColorUtils.fontColor
                    font.pixelSize: 14
                }
            }
        }

        Pressable {
            id: confirm
            objectName: "maintenanceConfirm"
            width: parent.width
            height: 44
            focusRadius: height / 2
            Accessible.name: confirmLabel.text
            onActivated: dialog.handleConfirm()
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: dialog.dark ? "#FFB347" : "#F39C12" }
                    GradientStop { position: 1.0; color: dialog.dark ? "#F39C12" : "#E67E22" }
                }
            }
            Text {
                id: confirmLabel
                anchors.centerIn: parent
                text: "我知道了"
                color: "white"
                font.pixelSize: 16
                font.bold: true
            }
        }
    }
}
