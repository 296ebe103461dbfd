import QtQuick
import Orvane

// The node selection screen: the automatic choice above one row per region of the
// catalogue, over the node-screen backdrop. Pushed by the home screen's node card.
Item {
    id: page
    objectName: "changeProxyPage"

    // Set 100 ms after the page starts: the fade-in runs once, the particles drift.
    property bool started: false

    ChangeProxyState {
        id: proxyState
        objectName: "changeProxyState"
        onLoginRequested: Navigation.push(loginPageComponent)
    }
    Component {
        id: loginPageComponent
        LoginPage {}
    }
    Timer {
        interval: 100
        running: true
        onTriggered: {
            page.started = true
            fadeIn.start()
        }
    }

    NodeScreenBackdrop {
        anchors.fill: parent
        animated: page.started
    }

    Item {
        id: body
        objectName: "changeProxyBody"
        anchors.fill: parent
        opacity: 0

        NumberAnimation {
            id: fadeIn
            target: body
            property: "opacity"
            from: 0
            to: 1
            duration: 1500
            easing.type: Easing.OutQuart
        }

        FadingCircle {
            objectName: "changeProxyLoading"
            visible: !proxyState.loaded
            anchors.centerIn: parent
            width: 36
            height: 36
            color: ColorUtils.priColor
        }

        TopBar {
            id: topBar
            visible: proxyState.loaded
            anchors { left: parent.left; right: parent.right; top: parent.top }
            title: qsTr("选择节点")
            refreshable: true
            onRefreshRequested: proxyState.refresh()
        }

        ChangeProxyItem {
            id: headerRow
            visible: proxyState.loaded
            anchors { left: parent.left; right: parent.right; top: topBar.bottom; leftMargin: 16; rightMargin: 16; topMargin: 10 }
            row: proxyState.header
            signalColor: proxyState.signalColor
            unlitSignalColor: proxyState.unlitSignalColor
            onTapped: proxyState.choose(groupKey)
        }

        ListView {
            id: list
            objectName: "regionList"
            visible: proxyState.loaded
            anchors { left: parent.left; right: parent.right; top: headerRow.bottom; bottom: parent.bottom; topMargin: 6 }
            clip: true
            spacing: 12
            topMargin: 10
            bottomMargin: 16
            model: proxyState.regions
            delegate: ChangeProxyItem {
                required property var model
                x: 16
                width: ListView.view.width - 32
                row: model
                signalColor: proxyState.signalColor
                unlitSignalColor: proxyState.unlitSignalColor
                onTapped: proxyState.choose(groupKey)
            }
        }
    }
}
