import QtQuick
import Orvane

// An animation clock for the backdrops: `phase` runs linearly from 0 to 1 in
// `duration` milliseconds and starts again; with `pulsing`, `pulse` also runs from
// 1.0 to 1.1 and back, easing in and out, 3 seconds each way. It steps with the
// ambient tick and only while the window showing it is on screen: hidden or
// minimised, it pauses where it is and goes on from there when shown again, so an
// unseen backdrop costs no CPU. Started again, it starts from 0. It dies with the item
// that holds it.
Item {
    id: clock

    property int duration: 8000
    property bool running: true
    property bool pulsing: false
    property real phase: 0
    property real pulse: 1.0

    readonly property bool onScreen: Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized
    // Whether the phase is advancing at this moment.
    readonly property bool ticking: tick.active

    // Milliseconds run since the clock started, paused stretches left out.
    property real elapsed: 0
    readonly property int pulseHalf: 3000

    onRunningChanged: if (running) {
        elapsed = 0
        phase = 0
        pulse = 1.0
    }
    onElapsedChanged: {
        phase = (elapsed % duration) / duration
        if (pulsing) {
            const t = (elapsed % (2 * pulseHalf)) / pulseHalf
            pulse = t < 1 ? 1.0 + 0.1 * AnimationCurves.easeInOut(t) : 1.1 - 0.1 * AnimationCurves.easeInOut(t - 1)
        }
    }

    AmbientTick {
        id: tick
        active: clock.running && clock.onScreen
        onTicked: ms => clock.elapsed += ms
    }
}
