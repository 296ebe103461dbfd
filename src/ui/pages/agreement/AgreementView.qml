import QtQuick
import Orvane

// The consent line under the log-in forms: the lead, the two documents as links, and
// the terms' tail, wrapping as one paragraph.
Text {
    id: line
    objectName: "agreemView"
    // The lead's translation key, e.g. "登录即代表同意".
    property string lead

    function escaped(s) {
        return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
    function link(kind, key) {
        return "<a href=\"" + kind + "\" style=\"color:" + ColorUtils.priColor + "; text-decoration:none\">"
                + escaped("《" + qsTr(key) + "》") + "</a>"
    }
    function open(kind) {
        Navigation.push(kind === 1 ? termsPage : policyPage)
    }

    textFormat: Text.RichText
    wrapMode: Text.Wrap
    font.pixelSize: 12
    color: ColorUtils.secondaryFontColor
    text: escaped(qsTr(lead)) + link(1, "服务条款") + escaped("、") + link(2, "隐私协议")
          + escaped(qsTr("等，接受免除或者限制责任、诉讼管辖约定等标示条款。"))
    onLinkActivated: (href) => open(Number(href))

    HoverHandler {
        cursorShape: line.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }

    // The links for the keyboard and screen readers (a link inside a text is neither),
    // each lying over its link in the text.
    Repeater {
        model: [{ kind: 1, key: "服务条款" }, { kind: 2, key: "隐私协议" }]
        Item {
            id: link
            objectName: "agreemLink" + modelData.kind
            readonly property rect area: {
                // Laid out again whenever the text is.
                line.text; line.width; line.contentHeight; line.lineCount
                return TextLinkGeometry.linkRect(line, String(modelData.kind))
            }
            x: area.x
            y: area.y
            width: area.width
            height: area.height
            activeFocusOnTab: true
            Accessible.role: Accessible.Link
            Accessible.name: qsTr(modelData.key)
            Accessible.onPressAction: line.open(modelData.kind)
            Keys.onReturnPressed: line.open(modelData.kind)
            Keys.onEnterPressed: line.open(modelData.kind)
            Keys.onSpacePressed: line.open(modelData.kind)
            FocusRing { targetRadius: 3 }
        }
    }

    Component { id: termsPage; AgreementPage { kind: 1 } }
    Component { id: policyPage; AgreementPage { kind: 2 } }
}
