import QtQuick
import QtQuick.Controls
import Orvane

// Opens a legal document in the browser and closes again: on screen only for the
// moment the stack takes to show and drop it.
Rectangle {
    id: page
    objectName: "agreementPage"
    // 1 terms of service, 2 privacy policy.
    property int kind: 0

    color: ColorUtils.bgColor

    AgreementPageState {
        id: pageState
        kind: page.kind
    }

    // Once the page is the stack's current one, it leaves.
    StackView.onActivated: Qt.callLater(Navigation.pop)

    TopBar {
        id: topBar
        anchors { top: parent.top; left: parent.left; right: parent.right }
        title: page.kind === 1 ? qsTr("服务条款") : page.kind === 2 ? qsTr("隐私协议") : ""
    }
    FadingCircle {
        objectName: "agreementSpinner"
        width: 36
        height: 36
        color: ColorUtils.priColor
        x: (parent.width - width) / 2
        y: topBar.height + (parent.height - topBar.height - height) / 2
    }
}
