import QtQuick
import Qt5Compat.GraphicalEffects
import Orvane

// The application's icon, name and version, the links to the two legal documents, and
// the diagnostics: a summary to copy, the log's folder to open.
Rectangle {
    id: page
    objectName: "aboutPage"
    color: ColorUtils.bgColor

    AboutPageState { id: about }

    TopBar {
        id: topBar
        anchors { top: parent.top; left: parent.left; right: parent.right }
        title: ""
    }

    Column {
        anchors { top: topBar.bottom; topMargin: 60; left: parent.left; right: parent.right; leftMargin: 24; rightMargin: 24 }
        spacing: 14

        Item {
            width: 100
            height: 100
            anchors.horizontalCenter: parent.horizontalCenter
            Image {
                id: icon
                anchors.fill: parent
                source: "qrc:/assets/images/icon.png"
                sourceSize: Qt.size(200, 200)
                smooth: true
                mipmap: true
                visible: false
            }
            Rectangle { id: circle; anchors.fill: parent; radius: 50; visible: false }
            OpacityMask {
                objectName: "aboutIcon"
                anchors.fill: parent
                source: icon
                maskSource: circle
            }
        }
        Text {
            objectName: "aboutName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Orvane")
            color: ColorUtils.fontColor
            font.pixelSize: 28
            font.bold: true
        }
        Text {
            objectName: "aboutVersion"
            anchors.horizontalCenter: parent.horizontalCenter
            text: about.versionText
            color: ColorUtils.secondaryFontColor
            font.pixelSize: 15
        }
        Item { width: 1; height: 30 }

        Repeater {
            model: [{ name: "aboutTerms", key: "服务条款", kind: 1 },
                    { name: "aboutPolicy", key: "隐私协议", kind: 2 },
                    { name: "aboutCopyDiagnostics", key: "复制诊断信息", kind: 3 },
                    { name: "aboutOpenLogFolder", key: "打开日志文件夹", kind: 4 }]
            Pressable {
                objectName: modelData.name
                width: parent.width
                height: 52
                focusRadius: 26
                cursorShape: Qt.PointingHandCursor
                Accessible.role: modelData.kind <= 2 ? Accessible.Link : Accessible.Button
                Accessible.name: qsTr(modelData.key)
                onActivated: {
                    if (modelData.kind === 3)
                        about.copyDiagnostics()
                    else if (modelData.kind === 4)
                        about.openLogFolder()
                    else
                        Navigation.push(modelData.kind === 1 ? termsPage : policyPage)
                }

                Rectangle {
                    anchors.fill: parent
                    radius: 26
                    color: ColorUtils.surfaceColor
                    border.color: ColorUtils.dividerColor
                }

                Text {
                    anchors { left: parent.left; leftMargin: 22; verticalCenter: parent.verticalCenter }
                    text: qsTr(modelData.key)
                    color: ColorUtils.fontColor
                    font.pixelSize: 15
                }
                Text {
                    anchors { right: parent.right; rightMargin: 22; verticalCenter: parent.verticalCenter }
                    text: "›"
                    color: ColorUtils.secondaryFontColor
                    font.pixelSize: 24
                }
            }
        }
    }

    Component { id: termsPage; AgreementPage { kind: 1 } }
    Component { id: policyPage; AgreementPage { kind: 2 } }
}
