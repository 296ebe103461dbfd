import QtQuick
import Orvane

// Root view: title strip, side navigation and the page area. The overlay sits above all.
Rectangle {
    id: root
    objectName: "pcMainApp"
    width: 550
    height: 750
    // The frame's background is the window's clear colour, which the window paints
    // anyway: a fill of our own would be drawn again under every page's opaque
    // background, half a millisecond a frame for a software renderer.
    color: "transparent"
    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "color"
        value: ColorUtils.bgColor
    }

    // The navigation item marked as selected: the page selection's.
    readonly property int highlightIndex: AppServices.pages ? AppServices.pages.selected : 0

    function select(index) {
        if (AppServices.pages)
            AppServices.pages.select(index)
    }

    IndexPageHeader {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
    }

    Row {
        anchors { left: parent.left; right: parent.right; top: header.bottom; bottom: parent.bottom }

        Rectangle {
            id: sideNav
            objectName: "sideNav"
            width: 70
            height: parent.height
            color: ColorUtils.bgColor

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 30
                spacing: 0

                Pressable {
                    id: logo
                    objectName: "logo"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 50
                    height: 50
                    focusRadius: 12
                    Accessible.name: qsTr("Orvane")
                    onActivated: root.select(1) // the account page
                    // The picture fills the button exactly: nothing to clip.
                    Image {
                        anchors.fill: parent
                        source: "image://picture/plain/qrc:/assets/images/log2.svg"
                        sourceSize: Qt.size(100, 100)
                    }
                }

                Item { width: 1; height: 30 }

                Column {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 20
                    Repeater {
                        model: [{ name: "homeButton", icon: "home/homebar", key: "首页" },
                                { name: "mineButton", icon: "home/minebar", key: "我的" }]
                        Pressable {
                            id: button
                            objectName: modelData.name
                            readonly property bool selected: root.highlightIndex === index
                            width: 60
                            height: 60
                            focusRadius: 30
                            // A tab per page for screen readers: named, and selected while shown.
                            Accessible.role: Accessible.PageTab
                            Accessible.name: qsTr(modelData.key)
                            Accessible.selectable: true
                            Accessible.selected: button.selected
                            onActivated: root.select(index)
                            // The selected item's disc: a picture like the icon over it, so the
                            // first frame draws both with the one material.
                            Image {
                                objectName: "selectionDisc"
                                anchors.fill: parent
                                visible: button.selected
                                source: "image://picture/tinted/"
                                        + String(Qt.rgba(ColorUtils.priColor.r, ColorUtils.priColor.g,
                                                         ColorUtils.priColor.b, 0.15)).substring(1)
                                        + "/qrc:/assets/images/disc.svg"
                                sourceSize: Qt.size(120, 120)
                            }
                            // Unselected icons come drawn in the palette's secondary text
                            // colour of each theme: no tinting pass at draw time.
                            Image {
                                anchors.centerIn: parent
                                width: 32
                                height: 32
                                source: "image://picture/plain/qrc:/assets/images/" + modelData.icon
                                        + (button.selected ? "_2" : ColorUtils.isDarkMode ? "_dark" : "_light") + ".svg"
                                sourceSize: Qt.size(64, 64)
                            }
                        }
                    }
                }
            }
        }

        Item {
            width: parent.width - sideNav.width
            height: parent.height

            Item {
                id: pageArea
                objectName: "pageArea"
                anchors { fill: parent; topMargin: 8; rightMargin: 8; bottomMargin: 8 }
                // The pages start their work once the services are ready; until then
                // the frame shows with the loading overlay over it. Named by its file,
                // not written inline, so the first frame does not wait for the
                // modules the pages use.
                Loader {
                    id: pageLoader
                    objectName: "mainPageLoader"
                    anchors.fill: parent
                    active: AppServices.ready
                    source: "qrc:/Orvane/pages/main/MainPageView.qml"
                }
            }
            // The page area's rounded corners: a ring in the frame's colour whose inner
            // edge is the area's outline (radius 8), drawn over the pages. Cheaper than
            // masking the pages through an offscreen layer. Until the pages are there
            // it would be drawn over the frame's own colour, to no effect.
            Rectangle {
                visible: pageLoader.status === Loader.Ready
                x: pageArea.x - 8
                y: pageArea.y - 8
                width: pageArea.width + 16
                height: pageArea.height + 16
                radius: 16
                color: "transparent"
                border.width: 8
                border.color: ColorUtils.bgColor
            }
        }
    }

    ToastOverlay {
        anchors.fill: parent
    }
}
