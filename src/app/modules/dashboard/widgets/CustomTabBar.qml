pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// The top menu as icon tabs: the selected tab in the primary colour with a 3 px line below (top bar) or above
// (bottom bar) its icon.
Row {
    id: bar

    property var icons: []
    property int selectedIndex: 0
    property bool indicatorBelow: true
    property string namePrefix: "topTab"
    signal tapped(int index)

    Repeater {
        model: bar.icons
        AbstractButton {
            id: tab
            required property var modelData
            required property int index
            readonly property bool selected: tab.index === bar.selectedIndex
            objectName: bar.namePrefix + tab.index
            width: bar.icons.length > 0 ? bar.width / bar.icons.length : 0
            height: bar.height
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.PageTab
            Accessible.name: tab.modelData.enabled ? tab.modelData.title : tab.modelData.title + " (locked)"
            onClicked: bar.tapped(tab.index)
            Keys.onReturnPressed: bar.tapped(tab.index)
            Keys.onEnterPressed: bar.tapped(tab.index)
            // Inside the tab, clear of the selected tab's line.
            FocusRing { shown: tab.visualFocus; inset: 5 }

            contentItem: Text {
                text: tab.modelData.text
                font.family: AppEnvironment.iconFamily(tab.modelData.family)
                font.pixelSize: 30
                color: tab.selected ? Theme.colors.primary : Theme.colors.secondary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                color: tab.visualFocus ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent"
                Rectangle {
                    visible: tab.selected
                    width: parent.width
                    height: 3
                    y: bar.indicatorBelow ? parent.height - height : 0
                    color: Theme.colors.primary
                }
            }
        }
    }
}
