pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// "Login Controls": the staff accounts (tab 1, with the access-level filter in the left drawer) and the
// access levels (tab 2). The tabs change through the tab bar only; "Add New" opens the selected tab's form.
Page {
    id: page
    objectName: "loginControlsPage"

    required property LoginControlsController controller
    // The page frame the filter button opens (the controller's `myScaffoldKey`).
    readonly property alias leftDrawer: filterDrawer

    background: Rectangle { color: Theme.colors.background }

    Component.onCompleted: controller.myScaffoldKey = page

    header: MyTabBar {
        controller: page.controller
        height: 50
        width: page.width
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: page.controller.selectedTab

        MyTab1DisplayArea {
            controller: page.controller
            showSearch: true
            showFilter: true
            delegate: StaffCell {
                controller: page.controller
            }
        }
        MyTab2DisplayArea {
            controller: page.controller
            showSearch: true
            showFilter: false
            delegate: AccessLevelCell {
                controller: page.controller
            }
        }
    }

    RoundButton {
        objectName: "addNewButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 56
        height: 56
        highlighted: true
        text: "\ue145" // material "add"
        font.family: AppEnvironment.iconFamily("MaterialIcons")
        font.pixelSize: 26
        Accessible.name: "Add New"
        ToolTip.visible: hovered
        ToolTip.text: "Add New"
        onClicked: page.controller.prepareInputForm("NEW", "")
    }

    Drawer {
        id: filterDrawer
        objectName: "loginControlsFilterDrawer"
        edge: Qt.LeftEdge
        width: Math.min(320, page.width * 0.8)
        height: page.Window.window ? page.Window.window.height : page.height

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 8

            Label {
                objectName: "filtersHeading"
                text: "Filters"
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.bold: true
            }
            Rectangle {
                Layout.fillWidth: true
                height: 1
                color: Theme.colors.outlineVariant !== undefined ? Theme.colors.outlineVariant : "#40808080"
            }
            Label {
                text: "Access Level"
                textFormat: Text.PlainText
                font.pixelSize: 12
            }
            ComboBox {
                objectName: "filter1AccessLevel"
                Layout.fillWidth: true
                model: page.controller.filterItems
                textRole: "label"
                valueRole: "value"
                currentIndex: count > 0 ? indexOfValue(page.controller.selectedAccessLevel) : -1
                Accessible.name: "Access Level"
                onActivated: page.controller.filterHelper(currentValue === undefined ? "" : currentValue)
            }
            Item { Layout.fillHeight: true }
        }
    }
}
