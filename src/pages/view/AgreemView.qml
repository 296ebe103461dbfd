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

    // The links for the keyboard and screen readers (a link inside a text is neither).
    Repeater {
        model: [{ kind: 1, key: "服务条款" }, { kind: 2, key: "隐私协议" }]
        Item {
            objectName: "agreemLink" + modelData.kind
            activeFocusOnTab: true
            Accessible.role: Accessible.Link
            Accessible.name: qsTr(modelData.key)
            Keys.onReturnPressed: line.open(modelData.kind)
            Keys.onSpacePressed: line.open(modelData.kind)
        }
    }

    Component { id: termsPage; AgreementPage { kind: 1 } }
    Component { id: policyPage; AgreementPage { kind: 2 } }
}
