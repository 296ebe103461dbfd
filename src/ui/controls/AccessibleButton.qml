import QtQuick
import QtQuick.Controls
import Orvane

// A button that Return and Enter press as Space does, with the keyboard focus ring.
// A screen reader's press action clicks it too: the toolkit's button offers the action
// but does not click on it.
Button {
    id: button
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Accessible.onPressAction: {
        if (button.enabled)
            button.clicked()
    }
    FocusRing {
        targetRadius: button.background && button.background.radius !== undefined ? button.background.radius : 6
    }
}
