import QtQuick
import Orvane

// The node selection screen's backdrop, in both themes: the still diagonal gradient,
// then the drifting particles and blurred blobs on a 12-second phase.
Item {
    id: backdrop

    // false: the particles hold `phase` as set.
    property bool animated: true
    property real phase: clock.phase
    readonly property bool dark: ColorUtils.isDarkMode

    clip: true

    PhaseClock {
        id: clock
        objectName: "nodeScreenClock"
        duration: 12000
        running: backdrop.animated
    }

    BackdropGradient {
        anchors.fill: parent
        screen: BackdropGradient.NodeSelection
        dark: backdrop.dark
    }
    DriftingParticlesLayer {
        anchors.fill: parent
        phase: backdrop.phase
        dark: backdrop.dark
        surfaceColor: ColorUtils.surfaceColor
        fontColor: ColorUtils.fontColor
    }
}
