pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// The home figures: five cards and the visits panel, or skeleton rows while they load.
Page {
    id: page
    objectName: "homePage"

    required property HomePageController controller
    readonly property GlobalController global: AppControllers.global
    readonly property bool loading: controller.isLoading || global.isRecordsLoading

    background: Rectangle { color: Theme.colors.background }

    ListSkeleton {
        objectName: "homeSkeleton"
        anchors.fill: parent
        visible: page.loading && page.controller.isAllowed
    }

    Label {
        objectName: "homeRefused"
        anchors.centerIn: parent
        visible: !page.controller.isAllowed
        text: "Limited Access!"
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
    }

    Label {
        objectName: "homeNoFigures"
        anchors.centerIn: parent
        visible: page.controller.isAllowed && !page.loading && !page.controller.hasData
        text: "Figures unavailable. Choose Home again to retry."
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
    }

    Flickable {
        id: figures
        objectName: "homeFigures"
        anchors.fill: parent
        visible: page.controller.isAllowed && !page.loading && page.controller.hasData
        contentHeight: grid.height + 80
        clip: true
        ScrollBar.vertical: ScrollBar {}

        WrapGrid {
            id: grid
            x: 5
            y: 5
            width: parent.width - 10
            Repeater {
                model: page.controller.cards
                ThreePart {
                    id: cardCell
                    required property var modelData
                    AnalyticInfoCard { info: cardCell.modelData }
                }
            }
            GridCell {
                id: visitsCell
                small: 12
                // The chart takes the rest of a tall window rather than leaving its lower half empty.
                Users {
                    height: Math.max(implicitHeight, figures.height - visitsCell.y - 20)
                    bars: page.controller.chartBars
                    maxCount: page.controller.chartMax
                }
            }
        }
    }

    RoundButton {
        objectName: "supportChatButton"
        id: chatButton
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 56
        height: 56
        Accessible.name: "Connect with us on WhatsApp"
        ToolTip.visible: hovered
        ToolTip.text: "Connect with us on WhatsApp"
        contentItem: Text {
            text: "\uf232"
            font.family: AppEnvironment.iconFamily("FontAwesome")
            font.pixelSize: 26
            color: Theme.colors.onPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle { radius: 28; color: Theme.colors.primary }
        onClicked: page.controller.openSupportChat()

        FocusRing { shown: chatButton.visualFocus; radius: width / 2 }
    }
}
