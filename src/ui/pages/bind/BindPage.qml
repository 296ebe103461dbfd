import QtQuick
import QtQuick.Controls
import Orvane

// Binds an e-mail address and a password to the current session, so the same account
// can later sign in by e-mail: the back arrow, the logo, the address, the code with its
// send button, the password twice and "提交". The account menu pushes it.
Rectangle {
    id: page
    objectName: "bindPage"
    color: ColorUtils.bgColor

    // Passwords do not stay in the fields once the page closes.
    function clearPasswords() {
        password.text = ""
        repeat.text = ""
    }
    function submit() {
        logic.submit(email.text, code.text, password.text, repeat.text)
    }

    BindPageState {
        id: logic
        objectName: "bindPageState"
        onFinished: {
            page.clearPasswords()
            Navigation.pop()
        }
    }
    StackView.onRemoved: clearPasswords()
    Component.onDestruction: clearPasswords()

    Flickable {
        id: scroller
        objectName: "bindScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: PageScrollBar {}

        Column {
            id: column
            width: scroller.width
            spacing: 16

            Item {
                width: parent.width
                height: 54
                BackButton {
                    objectName: "bindBack"
                    x: 10
                    y: 10
                }
            }
            Image {
                objectName: "bindLogo"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 130
                height: 130
                source: "qrc:/assets/images/login_icon.svg"
                sourceSize: Qt.size(260, 260)
                smooth: true
            }
            Item { width: 1; height: 8 }

            FormInput {
                id: email
                objectName: "bindEmailField"
                x: 40
                width: parent.width - 80
                hint: qsTr("请输入邮箱")
                inputMethodHints: Qt.ImhEmailCharactersOnly
            }
            CodeInput {
                id: code
                objectName: "bindCodeRow"
                x: 40
                width: parent.width - 80
                hint: qsTr("验证码")
                label: logic.codeLabel
                onSendRequested: logic.sendCode(email.text)
            }
            FormInput {
                id: password
                objectName: "bindPasswordField"
                x: 40
                width: parent.width - 80
                password: true
                hint: qsTr("请输入密码")
            }
            FormInput {
                id: repeat
                objectName: "bindRepeatField"
                x: 40
                width: parent.width - 80
                password: true
                hint: qsTr("再次输入密码")
                Keys.onReturnPressed: page.submit()
            }
            Item { width: 1; height: 4 }
            LoginButton {
                objectName: "bindSubmitButton"
                x: 50
                width: parent.width - 100
                text: qsTr("提交")
                onClicked: page.submit()
            }
        }
    }
}
