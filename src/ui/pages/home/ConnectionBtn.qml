import QtQuick
import QtQuick.Shapes
import Orvane

// The big connect button. Its look follows the connection status whoever changes it:
// stopped (the face with a light sweeping across it now and then), starting and
// stopping (a turning ring), started (the ripple behind the power sign).
Pressable {
    id: button
    objectName: "connectionBtn"

    property string status: "Stopped"
    // The name screen readers give it, as a translation key; it changes with the status,
    // and each change reaches them.
    property string nameKey: "智能路由"
    signal pressed()

    readonly property real size: Math.min(0.8 * (Window.window ? Window.window.width : 550), 260)
    readonly property bool windowShown: Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized
    property real shimmer: -2 // the sweep's position, -2 to 2

    width: size
    height: size
    Accessible.name: qsTr(nameKey)
    focusRadius: button.width / 2
    onActivated: button.pressed()

    // ---- started: the ripple behind a tinted power sign ----
    Loader {
        anchors.fill: parent
        active: button.status === "Started"
        sourceComponent: Item {
            WaterRipple { anchors.fill: parent }
            SoftShadow {
                anchors.fill: startedFace
                cornerRadius: startedFace.radius
                color: Qt.rgba(0.3, 0.69, 0.31, 0.3)
                spread: 0.15
                verticalOffset: 5
            }
            Rectangle {
                id: startedFace
                anchors.centerIn: parent
                width: 0.4 * button.size
                height: width
                radius: width / 2
                color: ColorUtils.surfaceColor
                Image {
                    objectName: "startedIcon"
                    anchors { fill: parent; margins: 0.1 * button.size }
                    source: "image://picture/tinted/" + String(ColorUtils.priColor).substring(1)
                            + "/qrc:/assets/images/start_btn.svg"
                    sourceSize: Qt.size(96, 96)
                }
            }
        }
    }

    // ---- starting / stopping: a turning ring ----
    Loader {
        anchors.centerIn: parent
        width: 0.35 * button.size
        height: width
        active: button.status === "Starting" || button.status === "Stopping"
        sourceComponent: Item {
            objectName: "progressRing"
            Shape {
                id: ring
                anchors { fill: parent; margins: 0.1 * button.size * 0.35 }
                ShapePath {
                    strokeColor: button.status === "Stopping" ? "orange" : "#4384C5"
                    strokeWidth: 4
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc {
                        centerX: ring.width / 2
                        centerY: ring.height / 2
                        radiusX: ring.width / 2 - 2
                        radiusY: ring.height / 2 - 2
                        startAngle: 0
                        sweepAngle: 270
                    }
                }
                RotationAnimator on rotation {
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                    running: button.windowShown
                }
            }
        }
    }

    // ---- stopped: the face, the sweep and the label ----
    Item {
        anchors.fill: parent
        visible: button.status === "Stopped"

        SoftShadow {
            anchors.fill: stoppedFace
            cornerRadius: stoppedFace.radius
            color: ColorUtils.isDarkMode ? ColorUtils.priColor
                                         : Qt.rgba(ColorUtils.priColor.r, ColorUtils.priColor.g, ColorUtils.priColor.b, 100 / 255)
            spread: 0.3
            horizontalOffset: 1
            verticalOffset: 1
        }
        Rectangle {
            id: stoppedFace
            anchors.centerIn: parent
            width: 0.87 * button.size
            height: width
            radius: width / 2
            color: ColorUtils.surfaceColor
            Image {
                anchors.fill: parent
                source: "image://picture/plain/qrc:/assets/images/home/home_btn.svg"
                sourceSize: Qt.size(2 * width, 2 * height)
            }
        }

        ShimmerLayer {
            objectName: "shimmer"
            anchors.fill: parent
            visible: button.sweeping
            phase: button.shimmer
        }

        Text {
            anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: 38 }
            text: qsTr("智能路由")
            color: ColorUtils.fontColor
            font.pixelSize: 17
        }
    }

    // The sweep: 5 s across, first 500 ms after the button shows, then tried every 3 s
    // while stopped; it steps with the ambient tick and rests while the window is
    // hidden.
    readonly property int sweepDuration: 5000
    property real sweepElapsed: -1 // milliseconds into the sweep; -1: none under way
    readonly property bool sweeping: sweepElapsed >= 0
    AmbientTick {
        active: button.sweeping && button.windowShown
        onTicked: ms => {
            const t = button.sweepElapsed + ms
            if (t >= button.sweepDuration) {
                button.sweepElapsed = -1
                button.shimmer = -2
            } else {
                button.sweepElapsed = t
                button.shimmer = -2 + 4 * AnimationCurves.easeInOut(t / button.sweepDuration)
            }
        }
    }
    function sweep() {
        if (button.status === "Stopped" && !button.sweeping)
            button.sweepElapsed = 0
    }
    Timer {
        interval: 500
        running: true
        onTriggered: button.sweep()
    }
    Timer {
        interval: 3000
        repeat: true
        running: button.windowShown
        onTriggered: button.sweep()
    }
}
