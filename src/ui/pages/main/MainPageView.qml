import QtQuick
import QtQuick.Controls
import Orvane

// The page host: one page of the navigation at a time (switching away disposes it), a
// stack for pages pushed on top, and the notices the main page opens.
Item {
    id: host
    objectName: "mainPage"

    MainPageState {
        id: state
        onPopToFirstRequested: stack.pop(null)
        onForcedOfflineNoticeRequested: (text) => {
            forcedOffline.message = text
            forcedOffline.open()
        }
        onNewVersionNoticeRequested: newVersion.open()
        onMaintenanceNoticeRequested: (text) => maintenance.createObject(host, { message: text }).open()
    }

    ForcedOfflineNotice { id: forcedOffline }

    NewVersionNotice {
        id: newVersion
        onDownloadRequested: state.openDownloadPage()
    }

    // One notice per request: the backend may ask again while one is still open.
    Component {
        id: maintenance
        MaintenanceDialog {
            onConfirmed: state.maintenanceConfirmed()
            onClosed: destroy()
        }
    }

    Connections {
        target: Navigation
        function onPopRequested() { if (stack.depth > 1) stack.pop() }
        function onPushRequested(page) { stack.push(page) }
    }

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        // A pushed page slides in from the right and leaves the same way.
        pushEnter: Transition { XAnimator { from: stack.width; to: 0; duration: state.transitionDuration; easing.type: Easing.OutCubic } }
        pushExit: Transition { XAnimator { from: 0; to: -stack.width; duration: state.transitionDuration; easing.type: Easing.OutCubic } }
        popEnter: Transition { XAnimator { from: -stack.width; to: 0; duration: state.transitionDuration; easing.type: Easing.OutCubic } }
        popExit: Transition { XAnimator { from: 0; to: stack.width; duration: state.transitionDuration; easing.type: Easing.OutCubic } }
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
