import QtQuick

// A ring of dots whose brightness runs round it: the overlay's progress indicator.
Item {
    id: ring
    property color color: "white"
    property bool running: visible
    property int dots: 12
    property real phase: 0

    NumberAnimation on phase {
        from: 0
        to: ring.dots
        duration: 1200
        loops: Animation.Infinite
        running: ring.running
    }

    Repeater {
        model: ring.dots
        Rectangle {
            readonly property real angle: index * 2 * Math.PI / ring.dots
            readonly property real lag: (ring.phase - index + ring.dots) % ring.dots
            width: ring.width * 0.15
            height: width
            radius: width / 2
            color: ring.color
            x: ring.width / 2 + Math.sin(angle) * (ring.width / 2 - width / 2) - width / 2
            y: ring.height / 2 - Math.cos(angle) * (ring.height / 2 - height / 2) - height / 2
            opacity: 1 - 0.8 * (lag / ring.dots)
        }
    }
}
