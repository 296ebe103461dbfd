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
        onMaintenanceNoticeRequested: (text) => host.openMaintenanceNotice(text)
    }

    ForcedOfflineNotice { id: forcedOffline }

    NewVersionNotice {
        id: newVersion
        onDownloadRequested: state.openDownloadPage()
    }

    // One notice per request: the backend may ask again while one is still open. Its
    // type is compiled at the first notice, not with the page.
    function openMaintenanceNotice(text) {
        const component = Qt.createComponent("qrc:/Orvane/controls/MaintenanceDialog.qml")
        const dialog = component.createObject(host, { message: text })
        if (!dialog) {
            console.warn(component.errorString())
            return
        }
        dialog.confirmed.connect(() => state.maintenanceConfirmed())
        dialog.closed.connect(() => dialog.destroy())
        dialog.open()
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
        // The account page's types are compiled when it is first opened, not with the
        // home screen.
        initialItem: Loader {
            objectName: "pageLoader"
            source: state.currentIndex === 0 ? "qrc:/Orvane/pages/home/HomePage.qml"
                                             : "qrc:/Orvane/pages/mine/MinePage.qml"
        }
    }

    // Pushes a page over the current one (the screens use this).
    function push(component) { stack.push(component) }
    property alias depth: stack.depth
}
