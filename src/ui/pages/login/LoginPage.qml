import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Orvane

// The page to sign in by e-mail or phone, register the current anonymous account, or
// reset a password: the back arrow, the logo, the chosen form, the consent to the
// agreements and the Apple button, over the page's backdrop. The content fades in and
// rises from 30 % below when the page opens.
Rectangle {
    id: page
    objectName: "loginPage"
    color: ColorUtils.bgColor

    // The entrance's progress: opacity of the content, and how much of its 30 % drop is left.
    property real fade: 0
    property real rising: 1

    LoginPageState {
        id: pageState
        objectName: "loginPageState"
    }

    // Popped (the back arrow, or done): the passwords leave the fields at once.
    StackView.onRemoved: if (formLoader.item) formLoader.item.clearPasswords()

    LoginBackdrop {
        anchors.fill: parent
        dots: pageState.backdropDots
    }

    Flickable {
        id: scroller
        objectName: "loginScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: PageScrollBar {}

        Column {
            id: content
            objectName: "loginContent"
            width: scroller.width
            spacing: 14
            opacity: page.fade
            transform: Translate { y: page.height * 0.3 * page.rising }

            Item {
                width: parent.width
                height: 54
                BackButton {
                    objectName: "loginBack"
                    x: 10
                    y: 10
                }
            }

            Image {
                objectName: "loginLogo"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 130
                height: 130
                source: "qrc:/assets/images/login_icon.svg"
                sourceSize: Qt.size(260, 260)
                smooth: true
            }

            Item { width: 1; height: 4 }

            Loader {
                id: formLoader
                objectName: "loginFormLoader"
                x: 40
                width: parent.width - 80
                sourceComponent: pageState.emailMethod ? emailView : phoneView
            }

            Row {
                id: consent
                objectName: "consentRow"
                x: 44
                width: parent.width - 88
                spacing: 8

                Pressable {
                    id: tick
                    objectName: "consentTick"
                    readonly property color color: pageState.agreed ? ColorUtils.priColor : "transparent"
                    y: 1
                    width: 18
                    height: 18
                    hitMargin: 6
                    cursorShape: Qt.PointingHandCursor
                    focusRadius: 9
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: qsTr("登录即代表同意")
                    Accessible.checkable: true
                    Accessible.checked: pageState.agreed
                    Accessible.onToggleAction: tick.activate()
                    onActivated: pageState.toggleAgreed()
                    Rectangle {
                        anchors.fill: parent
                        radius: 9
                        color: tick.color
                        border.width: 1.5
                        border.color: pageState.agreed ? ColorUtils.priColor : ColorUtils.secondaryFontColor
                    }

                    Shape {
                        anchors.fill: parent
                        visible: pageState.agreed
                        ShapePath {
                            strokeColor: ColorUtils.surfaceColor
                            strokeWidth: 2
                            fillColor: "transparent"
                            capStyle: ShapePath.RoundCap
                            joinStyle: ShapePath.RoundJoin
                            startX: 4.5; startY: 9.5
                            PathLine { x: 7.8; y: 12.6 }
                            PathLine { x: 13.5; y: 6 }
                        }
                    }
                }
                AgreementView {
                    width: consent.width - tick.width - consent.spacing
                    lead: "登录即代表同意"
                }
            }

            Item { width: 1; height: 6 }

            Pressable {
                objectName: "appleLoginButton"
                readonly property alias status: applePicture.status // Image.Ready once drawn
                anchors.horizontalCenter: parent.horizontalCenter
                width: 50
                height: 50
                cursorShape: Qt.PointingHandCursor
                focusRadius: 25
                Accessible.name: qsTr("通过Apple登录")
                onActivated: pageState.loginByApple()
                Image {
                    id: applePicture
                    anchors.fill: parent
                    source: "qrc:/assets/images/apple-login.svg"
                    sourceSize: Qt.size(100, 100)
                    smooth: true
                }
            }
        }
    }

    Component {
        id: emailView
        LoginEmailView { page: pageState }
    }
    Component {
        id: phoneView
        LoginPhoneView { page: pageState }
    }

    // The entrance: fade (ease-in-out) and rise (ease-out cubic), 1.5 s in the product.
    ParallelAnimation {
        id: entrance
        objectName: "loginEntrance"
        running: true
        NumberAnimation {
            target: page; property: "fade"; from: 0; to: 1; duration: pageState.entranceDuration
            easing: AnimationCurves.easeInOutCurve
        }
        NumberAnimation {
            target: page; property: "rising"; from: 1; to: 0; duration: pageState.entranceDuration
            easing: AnimationCurves.easeOutCubicCurve
        }
    }
}
