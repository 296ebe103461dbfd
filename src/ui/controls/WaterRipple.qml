import QtQuick
import Orvane

// The connect button's ripple: count + 1 discs growing from the centre and fading as
// they grow, on a clock of its own that runs from creation until the ripple is
// removed.
WaterRippleLayer {
    id: ripple

    // The cycle, in milliseconds (linear).
    property int duration: 1400
    // false: the ripple holds `phase` (its t) as set.
    property bool animated: true

    color: "#4384C5"
    count: 3
    phase: clock.phase

    PhaseClock {
        id: clock
        objectName: "rippleClock"
        duration: ripple.duration
        running: ripple.animated
    }
}
