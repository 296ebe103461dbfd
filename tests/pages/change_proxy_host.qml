import QtQuick
import QtQuick.Controls
import Orvane

// The node screen as the main window shows it: on a page stack that carries out the
// pages' Navigation requests.
Item {
    width: 550
    height: 750

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: ChangeProxyPage {}
    }
    Connections {
        target: Navigation
        function onPushRequested(page) { stack.push(page) }
        function onPopRequested() { if (stack.depth > 1) stack.pop() }
    }
}
