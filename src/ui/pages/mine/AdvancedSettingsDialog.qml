import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Orvane

// The advanced settings: the theme mode (the only place it is chosen), the start-up
// switches and the network reset. Closed by its close icon, its "关闭" button or a tap outside it.
FocusPopup {
    id: dialog
    objectName: "advancedSettingsDialog"

    readonly property bool dark: ColorUtils.isDarkMode
    readonly property color cyan: settings.accentColor(dark)
    readonly property color orange: ColorUtils.warningColor
    readonly property int themeMode: AppServices.theme ? AppServices.theme.themeMode : 0
    property real glow: 0

    AdvancedSettings { id: settings }

    modal: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: 400
    padding: 0
    Overlay.modal: Rectangle { color: "#99000000" }

    // Pops in with an overshoot; the header's halo pulses while the dialog is open.
    enter: Transition {
        NumberAnimation { property: "scale"; from: 0.3; to: 1.0; duration: 600; easing: AnimationCurves.elasticOutCurve }
    }
    SequentialAnimation on glow {
        running: dialog.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 2000; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1; to: 0; duration: 2000; easing.type: Easing.InOutQuad }
    }

    background: Rectangle {
        color: ColorUtils.surfaceColor
        radius: 20
        border.color: Qt.rgba(dialog.cyan.r, dialog.cyan.g, dialog.cyan.b, 0.25)
    }

    component Card: Rectangle {
        width: parent.width
        radius: 14
        color: settings.cardColor(dialog.dark)
        border.color: ColorUtils.dividerColor
    }
    component CardTitle: Row {
        property alias text: label.text
        property alias icon: picture.source
        property alias iconName: tinted.objectName
        spacing: 8
        Item {
            width: 18; height: 18
            anchors.verticalCenter: parent.verticalCenter
            Image {
                id: picture
                anchors.fill: parent
                sourceSize: Qt.size(36, 36)
                visible: false
            }
            // Drawn in the card's icon colour, whatever colour the picture has.
            ColorOverlay {
                id: tinted
                anchors.fill: parent
                source: picture
                color: settings.cardIconColor(dialog.dark)
            }
        }
        Text {
            id: label
            color: ColorUtils.fontColor
            font.pixelSize: 15
            font.bold: true
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    // A line of text with an on/off switch at its end; the whole line toggles it.
    component SwitchRow: Pressable {
        id: row
        property alias text: label.text
        property bool checked: false
        signal toggled(bool checked)
        width: parent.width
        height: 34
        cursorShape: Qt.PointingHandCursor
        focusRadius: 8
        Accessible.role: Accessible.CheckBox
        Accessible.name: label.text
        Accessible.checkable: true
        Accessible.checked: checked
        Accessible.onToggleAction: row.activate()
        onActivated: toggled(!checked)
        Text {
            id: label
            anchors { left: parent.left; right: track.left; rightMargin: 10; verticalCenter: parent.verticalCenter }
            elide: Text.ElideRight
            color: ColorUtils.fontColor
            font.pixelSize: 14
        }
        Rectangle {
            id: track
            objectName: row.objectName + "Track"
            width: 42; height: 24; radius: 12
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            color: row.checked ? dialog.cyan : ColorUtils.dividerColor
            Behavior on color { ColorAnimation { duration: 150 } }
            Rectangle {
                width: 18; height: 18; radius: 9
                anchors.verticalCenter: parent.verticalCenter
                x: row.checked ? parent.width - width - 3 : 3
                color: "white"
                Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            }
        }
    }

    contentItem: Column {
        padding: 20
        spacing: 16

        // Header.
        Item {
            width: 360
            height: 56
            // The settings icon in the accent colour, in a halo that fades out towards
            // its rim and pulses with the glow.
            Item {
                id: halo
                objectName: "settingsHalo"
                width: 52; height: 52
                anchors.verticalCenter: parent.verticalCenter
                RadialGradient {
                    anchors.fill: parent
                    horizontalRadius: width / 2
                    verticalRadius: height / 2
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: settings.haloColor(dialog.dark, dialog.glow) }
                        GradientStop { position: 1.0; color: settings.haloEdgeColor(dialog.dark) }
                    }
                }
                Image {
                    id: wrench
                    anchors.centerIn: parent
                    source: "qrc:/assets/images/wrench.svg"
                    width: 24; height: 24
                    sourceSize: Qt.size(48, 48)
                    visible: false
                }
                ColorOverlay {
                    objectName: "settingsIcon"
                    anchors.fill: wrench
                    source: wrench
                    color: dialog.cyan
                }
            }
            Column {
                anchors { left: halo.right; leftMargin: 14; verticalCenter: parent.verticalCenter }
                spacing: 4
                Text { text: qsTr("高级设定"); color: ColorUtils.fontColor; font.pixelSize: 19; font.bold: true }
                Text { text: qsTr("系统配置与个性化设置"); color: ColorUtils.secondaryFontColor; font.pixelSize: 12 }
            }
            Pressable {
                objectName: "settingsCloseIcon"
                width: 36; height: 36
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                cursorShape: Qt.PointingHandCursor
                focusRadius: 18
                Accessible.name: qsTr("关闭")
                onActivated: dialog.close()
                Text { anchors.centerIn: parent; text: "✕"; color: ColorUtils.secondaryFontColor; font.pixelSize: 18 }
            }
        }

        // Theme mode.
        Card {
            width: 360
            height: themeColumn.implicitHeight + 32
            Column {
                id: themeColumn
                x: 16; y: 16
                width: parent.width - 32
                spacing: 14
                Row {
                    spacing: 8
                    Row {
                        spacing: 3
                        anchors.verticalCenter: parent.verticalCenter
                        Repeater {
                            model: ["#FF6B6B", "#FFD166", "#06D6A0"]
                            Rectangle { width: 6; height: 14; radius: 3; color: modelData }
                        }
                    }
                    Text { text: qsTr("主题模式"); color: ColorUtils.fontColor; font.pixelSize: 15; font.bold: true }
                }
                Row {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: [{ name: "themeLight", label: "浅色", mode: 1, glyph: "☀" },
                                { name: "themeDark", label: "深色", mode: 2, glyph: "☾" },
                                { name: "themeSystem", label: "跟随系统", mode: 0, glyph: "A" }]
                        Pressable {
                            id: option
                            objectName: modelData.name
                            readonly property bool selected: dialog.themeMode === modelData.mode
                            width: (parent.width - 16) / 3
                            height: 72
                            cursorShape: Qt.PointingHandCursor
                            focusRadius: 12
                            Accessible.role: Accessible.RadioButton
                            Accessible.name: qsTr(modelData.label)
                            Accessible.checkable: true
                            Accessible.checked: selected
                            Accessible.onToggleAction: option.activate()
                            onActivated: settings.setThemeMode(modelData.mode)
                            Rectangle {
                                anchors.fill: parent
                                radius: 12
                                border.width: option.selected ? 1.5 : 0
                                border.color: dialog.cyan
                                gradient: Gradient {
                                    orientation: Gradient.Horizontal
                                    GradientStop { position: 0; color: option.selected ? Qt.rgba(0, 0.83, 1, 0.18) : "transparent"; Behavior on color { ColorAnimation { duration: 200 } } }
                                    GradientStop { position: 1; color: option.selected ? Qt.rgba(0.23, 0.51, 0.96, 0.18) : "transparent"; Behavior on color { ColorAnimation { duration: 200 } } }
                                }
                            }
                            Column {
                                anchors.centerIn: parent
                                spacing: 6
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: modelData.glyph
                                    font.pixelSize: 20
                                    font.bold: modelData.mode === 0
                                    color: option.selected ? dialog.cyan : ColorUtils.secondaryFontColor
                                    Behavior on color { ColorAnimation { duration: 200 } }
                                }
                                Text {
                                    objectName: "themeLabel" + modelData.mode
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: qsTr(modelData.label)
                                    font.pixelSize: 13
                                    font.weight: option.selected ? Font.DemiBold : Font.Normal
                                    color: option.selected ? dialog.cyan : ColorUtils.secondaryFontColor
                                    Behavior on color { ColorAnimation { duration: 200 } }
                                }
                            }
                        }
                    }
                }
            }
        }

        // Start-up.
        Card {
            width: 360
            height: startupColumn.implicitHeight + 32
            Column {
                id: startupColumn
                x: 16; y: 16
                width: parent.width - 32
                spacing: 6
                CardTitle { text: qsTr("启动选项"); icon: "qrc:/assets/images/start_btn.svg"; iconName: "startupIcon" }
                SwitchRow {
                    objectName: "startAtLoginSwitch"
                    text: qsTr("登录系统时启动")
                    checked: settings.startAtLogin
                    onToggled: (on) => settings.startAtLogin = on
                }
                SwitchRow {
                    objectName: "connectOnStartSwitch"
                    text: qsTr("启动后自动连接")
                    checked: settings.connectOnStart
                    onToggled: (on) => settings.connectOnStart = on
                }
            }
        }

        // Network.
        Card {
            width: 360
            height: networkColumn.implicitHeight + 32
            Column {
                id: networkColumn
                x: 16; y: 16
                width: parent.width - 32
                spacing: 10
                CardTitle { text: qsTr("网络设置"); icon: "qrc:/assets/images/lan.svg"; iconName: "networkIcon" }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: qsTr("重置网络配置可以解决连接问题")
                    color: ColorUtils.secondaryFontColor
                    font.pixelSize: 13
                }
                Pressable {
                    id: resetButton
                    objectName: "networkResetButton"
                    width: parent.width
                    height: 42
                    cursorShape: Qt.PointingHandCursor
                    focusRadius: 10
                    Accessible.name: qsTr("重置网络设置")
                    onActivated: confirmation.open()
                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: resetButton.down ? Qt.darker(dialog.orange, 1.15) : dialog.orange
                    }
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        Text { text: "⟳"; color: "white"; font.pixelSize: 17; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: qsTr("重置网络设置"); color: "white"; font.pixelSize: 15; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
        }

        // Bottom.
        Rectangle { width: 360; height: 1; color: ColorUtils.dividerColor }
        Pressable {
            objectName: "settingsCloseButton"
            width: 360
            height: 40
            cursorShape: Qt.PointingHandCursor
            focusRadius: 10
            Accessible.name: qsTr("关闭")
            onActivated: dialog.close()
            Text { anchors.centerIn: parent; text: qsTr("关闭"); color: ColorUtils.secondaryFontColor; font.pixelSize: 15 }
        }
    }

    // The reset's confirmation, over the dialog; a tap outside it cancels.
    FocusPopup {
        id: confirmation
        objectName: "networkResetConfirmation"
        parent: Overlay.overlay
        modal: true
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        anchors.centerIn: Overlay.overlay
        width: 320
        padding: 22
        Overlay.modal: Rectangle { color: "#66000000" }
        background: Rectangle { color: ColorUtils.surfaceColor; radius: 14; border.color: ColorUtils.dividerColor }
        contentItem: Column {
            spacing: 14
            Text { text: qsTr("确认重置"); color: ColorUtils.fontColor; font.pixelSize: 18; font.bold: true }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTr("确定要重置网络设置吗？这将清除所有网络配置。")
                color: ColorUtils.secondaryFontColor
                font.pixelSize: 14
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                Repeater {
                    model: [{ name: "resetCancel", label: "取消" }, { name: "resetConfirm", label: "确定" }]
                    Pressable {
                        objectName: modelData.name
                        width: 72; height: 36
                        cursorShape: Qt.PointingHandCursor
                        focusRadius: 8
                        Accessible.name: qsTr(modelData.label)
                        onActivated: {
                            confirmation.close()
                            if (index === 1)
                                settings.performNetworkReset()
                        }
                        Text {
                            anchors.centerIn: parent
                            text: qsTr(modelData.label)
                            color: index === 1 ? dialog.orange : ColorUtils.priColor
                            font.pixelSize: 15
                            font.bold: index === 1
                        }
                    }
                }
            }
        }
    }
}
