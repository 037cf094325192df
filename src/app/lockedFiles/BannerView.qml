import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// The root banner area: the visible banner of BannerService as a strip across the top of the window. This item
// keeps the strip's place for the whole run, whether a banner shows or not, so that a banner coming or going
// moves nothing under the pointer and covers no control of a page. The strip itself is drawn over everything in
// the window, popups, drawers and their dimming included, so a banner that comes while one is open is still read
// as it is.
Item {
    id: slot

    // One strip's height: the action button's, and two lines of the message at most.
    readonly property int bandHeight: Theme.sizes.bannerBand

    implicitHeight: bandHeight
    height: bandHeight

    Pane {
        id: banner
        objectName: "bannerArea"

        // Above the window's overlay (the layer of popups, z 1000001).
        parent: slot.Window.window ? slot.Window.window.contentItem : slot
        z: 1000002
        x: 0
        y: 0
        width: parent ? parent.width : slot.width
        height: slot.bandHeight

        readonly property string kind: BannerService.kind
        readonly property color yellow: Theme.colors.notice
        readonly property color red: Theme.colors.danger
        readonly property color orange: Theme.colors.warning

        readonly property color backgroundColor: kind === "error" || kind === "offline" ? red
                                                 : kind === "warning" ? orange : yellow
        // Dark text on the light strips, white on the red ones, whatever the theme.
        readonly property color textColor: kind === "error" || kind === "offline" ? "white" : "black"
        readonly property color actionColor: kind === "error" || kind === "offline" ? yellow
                                             : kind === "warning" ? "black" : Theme.colors.onNotice
        // Icons in the strip's own inks, whatever the theme: the primary colour of the dark theme is lost on yellow.
        readonly property color iconColor: kind === "error" || kind === "offline" ? "white"
                                           : kind === "warning" ? "black" : kind === "retry" ? red
                                           : Theme.colors.success
        // Material icon code points: check_circle, error, warning, error_outline, wifi, signal_wifi_off.
        readonly property string glyph: ({
            "success": "\ue86c", "error": "\ue000", "warning": "\ue002",
            "retry": "\ue001", "connectionFound": "\ue63e", "offline": "\ue1da"
        })[kind] || ""

        visible: BannerService.visible && slot.visible
        // Announced by screen readers as it appears.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: BannerService.message
        leftPadding: 12
        rightPadding: 12
        topPadding: 0
        bottomPadding: 0
        Material.elevation: 4
        background: Rectangle { color: banner.backgroundColor }

        RowLayout {
            anchors.fill: parent
            spacing: 12

            Text {
                objectName: "bannerIcon"
                text: banner.glyph
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                font.pixelSize: 24
                color: banner.iconColor
                Accessible.ignored: true
                Layout.alignment: Qt.AlignVCenter
            }

            // A long message takes a second line, in a smaller size where two lines at the full size do not fit.
            Label {
                objectName: "bannerMessage"
                text: BannerService.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 14
                fontSizeMode: Text.VerticalFit
                minimumPixelSize: 11
                verticalAlignment: Text.AlignVCenter
                color: banner.textColor
                Layout.fillWidth: true
                Layout.fillHeight: true
            }

            Button {
                objectName: "bannerAction"
                text: BannerService.actionText
                flat: true
                Material.foreground: banner.actionColor
                Accessible.name: text
                onClicked: BannerService.triggerAction()
            }
        }
    }
}
