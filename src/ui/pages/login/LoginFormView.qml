import QtQuick
import Orvane

// The log-in form, as the e-mail form (LoginEmailView) or the phone form
// (LoginPhoneView): the two tabs, the fields of the page's mode, the forgotten-password
// link in log-in mode, the main button and the button that switches the mode. The form
// keeps its fields and countdown while the mode changes; the page makes a new one when
// the other kind of form is chosen.
Column {
    id: form
    // Which form this is; set once, when the page makes it.
    property bool emailForm: true
    // The page: its mode, its consent, and the switches the form asks it for.
    required property LoginPageState page

    spacing: 16

    function submit() {
        logic.submit(page.mode, account.text, code.text, password.text, repeat.text)
    }
    // Passwords do not stay in the fields once the page closes.
    function clearPasswords() {
        password.text = ""
        repeat.text = ""
    }

    LoginFormState {
        id: logic
        objectName: "loginFormState"
        emailForm: form.emailForm
        agreed: form.page.agreed
        onFinished: {
            form.clearPasswords()
            Navigation.pop()
        }
    }
    Component.onDestruction: clearPasswords()

    Row {
        width: parent.width
        spacing: 12
        LoginTab {
            objectName: "emailTab"
            width: (parent.width - parent.spacing) / 2
            label: qsTr(form.page.emailTabKey)
            selected: form.emailForm
            onActivated: form.page.emailMethod = true
        }
        LoginTab {
            objectName: "phoneTab"
            width: (parent.width - parent.spacing) / 2
            label: qsTr(form.page.phoneTabKey)
            phone: true
            selected: !form.emailForm
            onActivated: form.page.emailMethod = false
        }
    }

    FormInput {
        id: account
        objectName: "accountField"
        width: parent.width
        hint: form.emailForm ? qsTr("请输入邮箱") : qsTr("请输入手机号")
        // The phone form's fixed country prefix; it is not part of the number sent.
        leftPadding: form.emailForm ? 20 : 66
        inputMethodHints: form.emailForm ? Qt.ImhEmailCharactersOnly : Qt.ImhDialableCharactersOnly
        Text {
            objectName: "phonePrefix"
            visible: !form.emailForm
            anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
            text: "+86"
            color: ColorUtils.fontColor
            font.family: "Shabnam"
            font.pixelSize: 18
            font.bold: true
        }
        Rectangle {
            visible: !form.emailForm
            x: 56; width: 1; height: parent.height * 0.44
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(ColorUtils.fontColor.r, ColorUtils.fontColor.g, ColorUtils.fontColor.b, 0.3)
        }
    }
    CodeInput {
        id: code
        objectName: "codeRow"
        width: parent.width
        visible: form.page.hasCodeFields
        hint: qsTr("验证码")
        label: logic.codeLabel
        onSendRequested: logic.sendCode(account.text)
    }
    FormInput {
        id: password
        objectName: "passwordField"
        width: parent.width
        password: true
        hint: qsTr("请输入密码")
        Keys.onReturnPressed: if (!form.page.hasCodeFields) form.submit()
    }
    FormInput {
        id: repeat
        objectName: "repeatField"
        width: parent.width
        visible: form.page.hasCodeFields
        password: true
        hint: qsTr("再次输入密码")
        Keys.onReturnPressed: form.submit()
    }

    Item {
        width: parent.width
        height: forgot.implicitHeight
        visible: form.page.showsForgotLink
        Pressable {
            objectName: "forgotLink"
            readonly property alias text: forgot.text
            anchors.right: parent.right
            anchors.rightMargin: 6
            width: forgot.implicitWidth
            height: forgot.implicitHeight
            hitMargin: 6
            cursorShape: Qt.PointingHandCursor
            focusRadius: 3
            Accessible.role: Accessible.Link
            Accessible.name: forgot.text
            onActivated: form.page.forgotPassword()
            Text {
                id: forgot
                text: qsTr("忘记密码") + "?"
                color: Qt.rgba(ColorUtils.fontColor.r, ColorUtils.fontColor.g, ColorUtils.fontColor.b, 0.9)
                font.pixelSize: 14
            }
        }
    }

    LoginButton {
        objectName: "mainButton"
        x: 10
        width: parent.width - 20
        text: qsTr(form.page.mainButtonKey)
        onClicked: form.submit()
    }
    SwitchFormButton {
        objectName: "switchModeButton"
        anchors.horizontalCenter: parent.horizontalCenter
        text: qsTr(form.page.switchButtonKey)
        onClicked: form.page.switchMode()
    }
}
