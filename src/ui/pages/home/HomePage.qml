import QtQuick
import Orvane

// The home screen: the rates at the top, the connect button, the web-site link when
// the service announces a newer client, and the node card. In dark mode it lies on
// the animated backdrop.
Rectangle {
    id: page
    objectName: "homePage"
    // In dark mode the backdrop's gradient covers the page: no fill beneath it. In light
    // mode the page background, on which the white node card stands out.
    color: ColorUtils.isDarkMode ? "transparent" : ColorUtils.bgColor

    HomePageState {
        id: state
        onLoginRequested: Navigation.push(Qt.createComponent("qrc:/Orvane/pages/login/LoginPage.qml"))
    }

    // Back from the node screen: the card shows the new choice.
    onVisibleChanged: if (visible) state.refreshNodeCard()

    HomeBackdrop {
        anchors.fill: parent
    }

    // The world of dots, as wide as the page and centred on it.
    DotMapLayer {
        objectName: "homeMap"
        anchors.fill: parent
        source: "qrc:/assets/images/home/home_bg.svg"
        color: ColorUtils.isDarkMode ? "white" : "black"
    }

    LinkView {
        anchors { left: parent.left; right: parent.right; top: parent.top; leftMargin: 10; rightMargin: 10; topMargin: 120 }
        uploadText: state.uploadText
        downloadText: state.downloadText
    }

    Column {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 10 }
        spacing: 0

        ConnectionBtn {
            anchors.horizontalCenter: parent.horizontalCenter
            status: state.connectionStatus
            nameKey: state.connectionNameKey
            onPressed: state.press()
        }
        Item { width: 1; height: 60 }
        Item {
            width: parent.width
            height: 165
            Column {
                anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
                spacing: 8
                Pressable {
                    objectName: "webSiteLink"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !state.hideDownloadLink
                    width: linkText.implicitWidth
                    height: linkText.implicitHeight
                    focusRadius: 3
                    Accessible.role: Accessible.Link
                    Accessible.name: linkText.text
                    onActivated: state.openWebSite()
                    Text {
                        id: linkText
                        text: qsTr("点击体验其他客户端")
                        color: ColorUtils.warningColor
                        font.pixelSize: 13
                        font.weight: Font.Medium
                    }
                }
                ProxyNodeView {
                    title: state.nodeTitle
                    flagUrl: state.nodeFlagUrl
                    onTapped: Navigation.push(Qt.createComponent("qrc:/Orvane/pages/change_proxy/ChangeProxyPage.qml"))
                }
            }
        }
    }
}
