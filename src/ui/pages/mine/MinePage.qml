import QtQuick
import QtQuick.Controls
import Orvane

// The account page: the account card, the customer-service link (links mode only),
// the three menu cards and, for a signed-in named account, the deletion button, in
// one scrolling list over a slowly drifting gradient. The cards fade and slide in.
Item {
    id: page
    objectName: "minePage"

    MinePageState {
        id: state
        onDeletionConfirmationRequested: page.openDeletionConfirmation()
    }

    readonly property bool onScreen: Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized

    // The entrance: the whole list (600 ms) and the cards one after another (1200 ms).
    property bool started: false
    property real fade: 0          // list opacity, deletion button scale
    property real slide: 0         // 0: a tenth of the list's height down; 1: in place
    property real userSection: 0
    property real contactSection: 0
    property real menuOne: 0
    property real menuTwo: 0

    function openDeletionConfirmation() { deletionDialog.open() }
    // The settings dialog's type is compiled when it is first opened, not with the page.
    function _showAdvancedSettingsDialog() {
        const component = Qt.createComponent("qrc:/Orvane/pages/mine/AdvancedSettingsDialog.qml")
        const dialog = component.createObject(page)
        if (!dialog) {
            console.warn(component.errorString())
            return
        }
        dialog.closed.connect(() => dialog.destroy())
        dialog.open()
    }
    function _startAnimations() {
        started = true
        entrance.start()
    }

    function activate(name) {
        switch (name) {
        case "menuContact": state.openCustomerService(); break
        case "menuBindEmail": Navigation.push(Qt.createComponent("qrc:/Orvane/pages/bind/BindPage.qml")); break
        case "menuSettings": _showAdvancedSettingsDialog(); break
        case "menuRate": state.rate(); break
        case "menuAbout": Navigation.push(Qt.createComponent("qrc:/Orvane/pages/mine/AboutPage.qml")); break
        }
    }

    Timer {
        interval: 50
        running: true
        onTriggered: page._startAnimations()
    }

    ParallelAnimation {
        id: entrance
        paused: entrance.running && !page.onScreen
        NumberAnimation {
            target: page; property: "fade"; from: 0; to: 1; duration: 600
            easing: AnimationCurves.easeOutQuartCurve
        }
        NumberAnimation {
            target: page; property: "slide"; from: 0; to: 1; duration: 600
            easing: AnimationCurves.easeOutCubicCurve
        }
        // The cards over 0.1-0.4, 0.2-0.5, 0.3-0.6 and 0.4-0.7 of 1200 ms.
        SequentialAnimation {
            PauseAnimation { duration: 120 }
            NumberAnimation {
                target: page; property: "userSection"; from: 0; to: 1; duration: 360
                easing: AnimationCurves.easeOutCubicCurve
            }
        }
        SequentialAnimation {
            PauseAnimation { duration: 240 }
            NumberAnimation {
                target: page; property: "contactSection"; from: 0; to: 1; duration: 360
                easing: AnimationCurves.easeOutCubicCurve
            }
        }
        SequentialAnimation {
            PauseAnimation { duration: 360 }
            NumberAnimation {
                target: page; property: "menuOne"; from: 0; to: 1; duration: 360
                easing: AnimationCurves.easeOutCubicCurve
            }
        }
        SequentialAnimation {
            PauseAnimation { duration: 480 }
            NumberAnimation {
                target: page; property: "menuTwo"; from: 0; to: 1; duration: 360
                easing: AnimationCurves.easeOutCubicCurve
            }
        }
    }

    // The background drifts for as long as the page lives, paused while the window is
    // hidden or minimised.
    PhaseClock {
        id: clock
        objectName: "mineClock"
        duration: 15000
        running: page.started
    }
    MinePageBackdrop {
        objectName: "mineBackdrop"
        anchors.fill: parent
        phase: clock.phase
        dark: ColorUtils.isDarkMode
    }

    AccountDeletionDialog {
        id: deletionDialog
        onConfirmed: state.confirmDeletion()
    }

    Flickable {
        id: list
        objectName: "mineList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 2 * column.y
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        opacity: page.fade
        transform: Translate { y: 0.1 * list.height * (1 - page.slide) }
        ScrollBar.vertical: PageScrollBar {}

        Column {
            id: column
            x: 18
            y: 18
            width: list.width - 36
            spacing: 16

            // The card has a drop-in of its own inside this one.
            Item {
                width: parent.width
                height: header.height
                opacity: page.userSection
                transform: Translate { y: (1 - page.userSection) * 20 }
                HeaderView {
                    id: header
                    width: parent.width
                }
            }

            MineMenuCard {
                objectName: "contactCard"
                width: parent.width
                visible: !state.hideClientLinks
                opacity: page.contactSection
                transform: Translate { y: (1 - page.contactSection) * 20 }
                entries: [{ name: "menuContact", label: "联系客服", accent: "#FFA726",
                            icon: "qrc:/assets/images/mine/customer.svg" }]
                onActivated: (name) => page.activate(name)
            }

            MineMenuCard {
                width: parent.width
                opacity: page.menuOne
                transform: Translate { y: (1 - page.menuOne) * 20 }
                entries: [{ name: "menuBindEmail", label: "bind_email", accent: "#42A5F5",
                            icon: "qrc:/assets/images/mine/email.svg" }]
                onActivated: (name) => page.activate(name)
            }

            MineMenuCard {
                width: parent.width
                opacity: page.menuTwo
                transform: Translate { y: (1 - page.menuTwo) * 20 }
                entries: [{ name: "menuSettings", label: "高级设定", accent: "#5C6BC0",
                            icon: "qrc:/assets/images/mine/setting.svg" },
                          { name: "menuRate", label: "五星好评", accent: "#FFCA28",
                            icon: "qrc:/assets/images/mine/star.svg" }]
                onActivated: (name) => page.activate(name)
            }

            MineMenuCard {
                width: parent.width
                entries: [{ name: "menuAbout", label: "关于我们", accent: ColorUtils.secondaryFontColor,
                            icon: "qrc:/assets/images/mine/about.svg" }]
                onActivated: (name) => page.activate(name)
            }

            Item { width: 1; height: 4 }

            Pressable {
                id: deletion
                objectName: "deleteAccountButton"
                visible: state.showDeletion
                width: parent.width
                height: 48
                scale: page.fade
                focusRadius: 24
                Accessible.name: deletionText.text
                onActivated: state.deletionTapped()
                Rectangle {
                    anchors.fill: parent
                    radius: 24
                    color: deletion.down ? Qt.rgba(0.96, 0.26, 0.21, 0.12) : "transparent"
                    border.color: "#F44336"
                    border.width: 1.5
                }
                Text {
                    id: deletionText
                    anchors.centerIn: parent
                    text: qsTr("注销账号")
                    color: "#F44336"
                    font.pixelSize: 15
                    font.bold: true
                }
            }
        }
    }
}
