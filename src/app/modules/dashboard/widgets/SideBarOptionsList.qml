pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Mivora

// The side menu: the tree of side screens and the reload, support, theme and sign-out buttons.
Rectangle {
    id: menu

    property DashboardController controller
    property bool shown: visible
    // The theme button, the first-launch tour's target.
    readonly property T.AbstractButton themeButton: themeButton

    color: Theme.colors.secondary
    clip: true

    // Told to the controller once the menu is complete: while the dashboard page is being built, its bindings
    // settle one after the other and the menu passes through being shown and hidden, which would arm the
    // first-launch tour and at once cancel it.
    property bool complete: false
    onShownChanged: if (complete) shown ? controller.sideMenuShown() : controller.sideMenuHidden()
    Component.onCompleted: {
        complete = true
        if (shown)
            controller.sideMenuShown()
    }

    component MenuButton: ToolButton {
        id: button
        property string glyph
        property string family
        focusPolicy: Qt.StrongFocus
        FocusRing { shown: button.visualFocus; inset: 2; border.color: Theme.colors.onSecondaryContainer }
        contentItem: Text {
            text: button.glyph
            font.family: AppEnvironment.iconFamily(button.family)
            font.pixelSize: 24
            color: Theme.colors.secondary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ListView {
            id: tree
            objectName: "sideMenuTree"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: menu.controller.sideMenuTree
            boundsBehavior: Flickable.StopAtBounds
            delegate: Column {
                id: node
                required property var modelData
                property bool expanded: true
                width: tree.width

                Item {
                    width: node.width
                    height: nodeRow.height
                    LeftMenuOption {
                        id: nodeRow
                        width: parent.width
                        controller: menu.controller
                        title: node.modelData.title
                        glyph: node.modelData.text
                        family: node.modelData.family
                        displayArea: node.modelData.displayArea
                        onChosen: if (node.modelData.children.length > 0) node.expanded = !node.expanded
                    }
                    Text {
                        visible: node.modelData.children.length > 0
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: node.expanded ? "\ue5ce" : "\ue5cf"
                        font.family: AppEnvironment.iconFamily("MaterialIcons")
                        font.pixelSize: 22
                        color: Theme.colors.secondaryContainer
                        Accessible.ignored: true
                    }
                }
                Repeater {
                    model: node.expanded ? node.modelData.children : []
                    LeftMenuOption {
                        id: child
                        required property var modelData
                        width: node.width
                        controller: menu.controller
                        title: child.modelData.title
                        glyph: child.modelData.text
                        family: child.modelData.family
                        displayArea: "Sub"
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            color: Theme.colors.secondaryContainer
            RowLayout {
                anchors.fill: parent
                MenuButton {
                    objectName: "reloadButton"
                    Layout.fillWidth: true
                    glyph: String.fromCodePoint(0xF0453)
                    family: "MaterialCommunityIcons"
                    Accessible.name: "Reload Application"
                    onClicked: menu.controller.reloadApplication()
                }
                MenuButton {
                    objectName: "supportCallButton"
                    Layout.fillWidth: true
                    glyph: "\uf0e2"
                    family: "MaterialIcons"
                    Accessible.name: "Call Support"
                    onClicked: menu.controller.supportCall()
                }
                MenuButton {
                    id: themeButton
                    objectName: "themeButton"
                    Layout.fillWidth: true
                    glyph: Theme.dark ? "\uf1a5" : "\uf1a6"
                    family: "Ionicons"
                    Accessible.name: Theme.dark ? "Switch to Light Theme" : "Switch to Dark Theme"
                    onClicked: Theme.switchThemeMode()
                }
                MenuButton {
                    objectName: "sideLogoutButton"
                    Layout.fillWidth: true
                    glyph: "\uea77"
                    family: "MaterialIcons"
                    Accessible.name: "Logout"
                    onClicked: menu.controller.logout()
                }
            }
        }
    }
}
