import QtQuick
import Orvane

// An animation clock for the backdrops: `phase` runs linearly from 0 to 1 in
// `duration` milliseconds and starts again; with `pulsing`, `pulse` also runs from
// 1.0 to 1.1 and back, easing in and out, 3 seconds each way. It ticks only while the
// window showing it is on screen: hidden or minimised, it pauses where it is and goes
// on from there when shown again, so an unseen backdrop costs no CPU. It dies with
// the item that holds it.
Item {
    id: clock

    property int duration: 8000
    property bool running: true
    property bool pulsing: false
    property real phase: 0
    property real pulse: 1.0

    readonly property bool onScreen: Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized
    // Whether the phase is advancing at this moment.
    readonly property bool ticking: phaseAnimation.running && !phaseAnimation.paused

    NumberAnimation {
        id: phaseAnimation
        target: clock
        property: "phase"
        from: 0
        to: 1
        duration: clock.duration
        loops: Animation.Infinite
        running: clock.running
        // Pausing needs a running animation; stopping clears it by itself.
        paused: phaseAnimation.running && !clock.onScreen
    }

    SequentialAnimation {
        id: pulseAnimation
        loops: Animation.Infinite
        running: clock.running && clock.pulsing
        paused: pulseAnimation.running && !clock.onScreen

        // Ease in and out: the cubic Bézier (0.42, 0) (0.58, 1).
        NumberAnimation {
            target: clock
            property: "pulse"
            from: 1.0
            to: 1.1
            duration: 3000
            easing: AnimationCurves.easeInOutCurve
        }
        NumberAnimation {
            target: clock
            property: "pulse"
            from: 1.1
            to: 1.0
            duration: 3000
            easing: AnimationCurves.easeInOutCurve
        }
    }
}
