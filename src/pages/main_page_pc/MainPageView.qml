import QtQuick
import QtQuick.Controls
import Orvane

// The page host: one page of the navigation at a time (switching away disposes it),
// and a stack for pages pushed on top.
Item {
    id: host
    objectName: "mainPagePC"

    MainPagePC {
        id: state
        onPopToFirstRequested: stack.pop(null)
        onForcedOfflineNoticeRequested: (text) => {
            forcedOffline.message = text
            forcedOffline.open()
        }
    }

    ForcedOfflineNotice {
        id: forcedOffline
    }

    Connections {
        target: AppServices.global
        function onSelectedPageChanged() { state.onDestinationSelected(AppServices.global.selectedPage) }
    }

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: Loader {
            objectName: "pageLoader"
            sourceComponent: state.currentIndex === 0 ? homePage : minePage
        }
    }

    Component { id: homePage; HomePage {} }
    Component { id: minePage; MinePage {} }

    // Pushes a page over the current one (the screens use this).
    function push(component) { stack.push(component) }
    property alias depth: stack.depth
}
