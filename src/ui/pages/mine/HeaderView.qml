import QtQuick
import QtQuick.Controls
import Orvane

// The account card: avatar, the user name with its copy icon, and the button that
// logs in or out. Drops in from above while fading in when it is made.
Item {
    id: card
    objectName: "headerView"

    implicitHeight: 150

    // The card's own entrance (800 ms, once): fade eases out, the drop overshoots.
    property real fade: 0
    property real slide: 0
    readonly property bool onScreen: Window.visibility !== Window.Hidden && Window.visibility !== Window.Minimized

    function _handleButtonPress() { header.handleButtonPress() }

    HeaderViewState {
        id: header
        onLoginPageRequested: Navigation.push(Qt.createComponent("qrc:/Orvane/pages/login/LoginPage.qml"))
        onLogoutConfirmationRequested: confirmation.open()
    }

    LogoutConfirmation {
        id: confirmation
        onAnswered: (answer) => header.logoutAnswered(answer)
    }

    opacity: fade
    transform: Translate { y: -0.5 * card.height * (1 - card.slide) }

    ParallelAnimation {
        id: entrance
        running: true
        paused: entrance.running && !card.onScreen
        NumberAnimation {
            target: card; property: "fade"; from: 0; to: 1; duration: 800
            easing: AnimationCurves.easeOutCurve
        }
        NumberAnimation {
            target: card; property: "slide"; from: 0; to: 1; duration: 800
            easing: AnimationCurves.elasticOutCurve
        }
    }

    // The orange card.
    SoftShadow {
        anchors.fill: parent
        cornerRadius: 20
        color: Qt.rgba(0.94, 0.36, 0.18, ColorUtils.isDarkMode ? 0.35 : 0.3)
        blur: 14
        verticalOffset: 5
    }
    GradientCard {
        anchors.fill: parent
        radius: 20
        stops: [0.0, "#FF7043", 0.6, "#F15D2E", 1.0, "#F16A3F"]
    }
    // A faint ring in the corner, for depth.
    Item {
        anchors.fill: parent
        clip: true
        Rectangle {
            x: parent.width - 110
            y: -50
            width: 160; height: 160; radius: 80
            color: "transparent"
            border.width: 22
            border.color: Qt.rgba(1, 1, 1, 0.08)
        }
    }

    Item {
        anchors { fill: parent; margins: 18 }

        // First row: avatar, name, copy icon.
        Row {
            id: firstRow
            width: parent.width
            spacing: 12

            Rectangle {
                id: avatar
                objectName: "headerAvatar"
                width: 58; height: 58; radius: 29
                color: "white"
                Image {
                    anchors { fill: parent; margins: 3 }
                    source: "qrc:/assets/images/mine/avatar.svg"
                    sourceSize: Qt.size(128, 128)
                    smooth: true
                }
            }

            Row {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - avatar.width - parent.spacing
                spacing: 4

                Text {
                    id: name
                    objectName: "headerName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - copy.width - parent.spacing)
                    text: header.shownName
                    color: "white"
                    font.pixelSize: 18
                    font.bold: true
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Pressable {
                    id: copy
                    objectName: "headerCopy"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 26; height: 26
                    focusRadius: 13
                    Accessible.name: qsTr("复制")
                    onActivated: header.copyUserName()
                    Image {
                        anchors.centerIn: parent
                        width: 18; height: 18
                        source: "qrc:/assets/images/mine/copy.svg"
                        sourceSize: Qt.size(36, 36)
                        opacity: copy.down ? 0.6 : 0.9
                    }
                }
            }
        }

        // Second row: the pill button at the right-hand end.
        Pressable {
            id: button
            objectName: "headerButton"
            anchors { right: parent.right; bottom: parent.bottom }
            readonly property string label: header.signedIn ? "退出" : "登录"
            width: Math.max(86, buttonText.implicitWidth + 36)
            height: 34
            focusRadius: 17
            Accessible.name: buttonText.text
            onActivated: card._handleButtonPress()
            Rectangle {
                anchors.fill: parent
                radius: 17
                color: button.down ? Qt.rgba(1, 1, 1, 0.35) : Qt.rgba(1, 1, 1, 0.22)
                border.color: Qt.rgba(1, 1, 1, 0.75)
                border.width: 1
            }
            Text {
                id: buttonText
                objectName: "headerButtonText"
                anchors.centerIn: parent
                text: qsTr(button.label)
                color: "white"
                font.pixelSize: 14
                font.bold: true
            }
        }
    }
}
