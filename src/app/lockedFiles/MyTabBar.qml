import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The tab bar of a list screen: one to three tabs titled by the controller. A tap (also on the selected tab)
// selects the tab and resets it with "topTabBar".
Rectangle {
    id: bar
    objectName: "myTabBar"

    property ListController controller
    readonly property int count: controller ? Math.min(3, Math.max(1, controller.totalTabs)) : 1
    readonly property color selectedColor: Theme.colors.tertiary !== undefined ? Theme.colors.tertiary : Theme.colors.secondary
    readonly property color selectedTextColor: Theme.colors.tertiary !== undefined ? Theme.colors.onTertiary : Theme.colors.onSecondary

    implicitHeight: 50
    color: Theme.colors.secondary

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Repeater {
            model: bar.count

            AbstractButton {
                id: tabButton
                required property int index
                readonly property bool selected: bar.controller !== null && bar.controller.selectedTab === index

                objectName: "tabButton" + (index + 1)
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: bar.controller ? bar.controller["tab" + (index + 1) + "Title"] : ""
                Accessible.name: text
                Accessible.role: Accessible.PageTab

                background: Rectangle {
                    color: tabButton.selected ? bar.selectedColor : "transparent"
                }
                contentItem: Text {
                    text: tabButton.text
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.bold: tabButton.selected
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 8
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    leftPadding: 8
                    rightPadding: 8
                    color: tabButton.selected ? bar.selectedTextColor : Theme.colors.onSecondary
                }
                onClicked: bar.controller.selectTab(index)
            }
        }
    }
}
