import QtQuick
import QtQuick.Controls
import Orvane

// A button that Return and Enter press as Space does, with the keyboard focus ring.
Button {
    id: button
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    FocusRing {
        targetRadius: button.background && button.background.radius !== undefined ? button.background.radius : 6
    }
}
