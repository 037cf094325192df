import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The tab bar of a list screen: one to three tabs titled by the controller's tabs. A tap (also on the
// selected tab) selects the tab and resets it with "topTabBar".
Rectangle {
    id: bar
    objectName: "myTabBar"

    property ListController controller

    implicitHeight: Theme.sizes.barHeight
    color: Theme.colors.secondary

    // Gives the keyboard to the tab at `index` (chosen by a shortcut), with its ring.
    function focusTab(index: int) {
        const tab = tabs.itemAt(index)
        if (tab)
            SharedControls.focusStop(tab, Qt.TabFocusReason)
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Repeater {
            id: tabs
            model: bar.controller ? bar.controller.tabs : []

            AbstractButton {
                id: tabButton
                required property TabState modelData
                required property int index
                readonly property bool selected: modelData.selected
                // The selected tab is filled with the tertiary colour (the secondary one when the theme has none).
                readonly property bool tertiary: Theme.colors.tertiary !== undefined

                objectName: "tabButton" + (index + 1)
                visible: index < 3
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: modelData.title
                Accessible.name: text
                Accessible.role: Accessible.PageTab

                background: Rectangle {
                    color: !tabButton.selected ? "transparent"
                         : tabButton.tertiary ? Theme.colors.tertiary : Theme.colors.secondary
                }
                contentItem: Text {
                    text: tabButton.text
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.sizes.titleText
                    font.bold: tabButton.selected
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 8
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    leftPadding: Theme.sizes.gap
                    rightPadding: Theme.sizes.gap
                    color: !tabButton.selected || !tabButton.tertiary ? Theme.colors.onSecondary : Theme.colors.onTertiary
                }
                onClicked: modelData.select()

                FocusRing {
                    shown: tabButton.visualFocus
                    inset: 3
                    border.color: !tabButton.selected || !tabButton.tertiary ? Theme.colors.onSecondary
                                                                             : Theme.colors.onTertiary
                }
            }
        }
    }
}
