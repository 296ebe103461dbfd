import QtQuick
import Orvane

// The home screen's dark-mode layers, bottom to top: the diagonal gradient, the scan
// dashes, the twinkling dots, the flowing lights and the glow orbs, on an 8-second
// phase (and the orbs on the pulse too). Light mode shows none of them and runs no
// clock.
Item {
    id: backdrop

    // false: the layers hold `phase` and `pulse` as set.
    property bool animated: true
    property real phase: clock.phase
    property real pulse: clock.pulse
    readonly property bool dark: ColorUtils.isDarkMode

    visible: dark
    clip: true // the orbs hang over the corners

    PhaseClock {
        id: clock
        objectName: "homeClock"
        duration: 8000
        pulsing: true
        running: backdrop.dark && backdrop.animated
    }

    BackdropGradient {
        anchors.fill: parent
        screen: BackdropGradient.Home
    }
    TechGridLayer {
        anchors.fill: parent
        dark: backdrop.dark
        phase: backdrop.phase
    }
    TwinklingDotsLayer {
        anchors.fill: parent
        phase: backdrop.phase
    }
    FlowingLightsLayer {
        anchors.fill: parent
        phase: backdrop.phase
    }
    GlowOrbsLayer {
        anchors.fill: parent
        phase: backdrop.phase
        pulse: backdrop.pulse
    }
}
