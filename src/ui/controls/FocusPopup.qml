import QtQuick
import QtQuick.Controls
import Orvane

// A dialog that takes the keyboard focus when it opens, so Tab stays inside it and
// Escape reaches it, and gives the focus back to the control that had it when it
// closes.
Popup {
    id: popup
    property Item _opener: null

    focus: true
    onAboutToShow: _opener = KeyboardFocus.focusedItem(popup.parent)
    onClosed: {
        KeyboardFocus.restore(_opener)
        _opener = null
    }
}
