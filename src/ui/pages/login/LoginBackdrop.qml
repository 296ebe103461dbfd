import QtQuick
import QtQuick.Shapes
import Orvane

// Behind the log-in page: a diagonal gradient and a few still shapes. Dark: two soft
// glows and six small white dots (their places come from the page state, seeded by
// index, so they stay put); light: two faint circles, a small square turned 45° and a dot.
Item {
    id: backdrop
    objectName: "loginBackdrop"
    property bool dark: ColorUtils.isDarkMode
    // [{ x, y, size, opacity }], x and y as shares of the area.
    property var dots: []

    function faint(c, alpha) { return Qt.rgba(c.r, c.g, c.b, alpha) }

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: "transparent"
            strokeWidth: 0
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: backdrop.width; y2: backdrop.height
                GradientStop { position: 0; color: backdrop.dark ? "#161B29" : "#F6F8FA" }
                GradientStop { position: 0.55; color: backdrop.dark ? "#1E2540" : "#EEF3F9" }
                GradientStop { position: 1; color: backdrop.dark ? "#232A45" : "#E3ECF7" }
            }
            startX: 0; startY: 0
            PathLine { x: backdrop.width; y: 0 }
            PathLine { x: backdrop.width; y: backdrop.height }
            PathLine { x: 0; y: backdrop.height }
            PathLine { x: 0; y: 0 }
        }
    }

    // Dark: the glows, then the dots.
    Repeater {
        model: backdrop.dark ? [{ cx: 0.88, cy: 0.10, r: 0.55, c: "#00D4FF", a: 0.20 },
                                { cx: 0.08, cy: 0.86, r: 0.60, c: "#6D5BFF", a: 0.16 }] : []
        Shape {
            objectName: "loginGlow"
            anchors.fill: parent
            ShapePath {
                strokeColor: "transparent"
                strokeWidth: 0
                fillGradient: RadialGradient {
                    centerX: modelData.cx * backdrop.width; centerY: modelData.cy * backdrop.height
                    focalX: centerX; focalY: centerY
                    centerRadius: modelData.r * backdrop.width
                    GradientStop { position: 0; color: backdrop.faint(Qt.color(modelData.c), modelData.a) }
                    GradientStop { position: 1; color: backdrop.faint(Qt.color(modelData.c), 0) }
                }
                startX: 0; startY: 0
                PathLine { x: backdrop.width; y: 0 }
                PathLine { x: backdrop.width; y: backdrop.height }
                PathLine { x: 0; y: backdrop.height }
                PathLine { x: 0; y: 0 }
            }
        }
    }
    Repeater {
        model: backdrop.dark ? backdrop.dots : []
        Rectangle {
            objectName: "loginDot" + index
            x: modelData.x * backdrop.width
            y: modelData.y * backdrop.height
            width: modelData.size
            height: modelData.size
            radius: width / 2
            color: "white"
            opacity: modelData.opacity
        }
    }

    // Light: the faint circles, the turned square, the dot.
    Item {
        anchors.fill: parent
        visible: !backdrop.dark
        Rectangle {
            width: 300; height: 300; radius: 150
            x: backdrop.width - 190; y: -110
            color: backdrop.faint(ColorUtils.priColor, 0.07)
        }
        Rectangle {
            width: 240; height: 240; radius: 120
            x: -90; y: backdrop.height - 170
            color: backdrop.faint(ColorUtils.priColor, 0.05)
        }
        Rectangle {
            width: 16; height: 16
            x: backdrop.width * 0.86; y: backdrop.height * 0.86
            rotation: 45
            color: "transparent"
            border.width: 2
            border.color: backdrop.faint(ColorUtils.priColor, 0.28)
        }
        Rectangle {
            width: 8; height: 8; radius: 4
            x: backdrop.width * 0.1; y: backdrop.height * 0.16
            color: backdrop.faint(ColorUtils.priColor, 0.30)
        }
    }
}
