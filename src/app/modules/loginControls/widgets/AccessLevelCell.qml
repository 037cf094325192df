import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// One access level of the "Login Controls" list: initials, name, the kind of level, and for custom (status 1)
// and cabin (status 3) levels the row menu. Tapping the row itself does nothing.
MyCard {
    id: cell
    objectName: "levelRow_" + accessName

    required property int index
    required property string recordId
    required property string accessName
    required property int status
    required property LoginControlsController controller

    readonly property bool hasMenu: status === 1 || status === 3

    showHeader: false
    width: ListView.view ? ListView.view.width - 8 : implicitWidth

    function choose(value: string) {
        if (value === "Edit")
            cell.controller.prepareInputForm("EDIT", cell.recordId)
        else
            cell.controller.initControlsForm(cell.recordId, value)
    }

    component LevelMenuItem: RowMenuItem {
        property string value
        property string label
        objectName: "levelMenuItem_" + value
        text: label
    }

    RowLayout {
        width: parent ? parent.width : 0
        spacing: Theme.sizes.rowPadding

        MyTextAvatar {
            Layout.leftMargin: Theme.sizes.rowPadding
            text: cell.accessName
            shape: "rectangle"
            size: Theme.sizes.avatar
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "levelName"
                Layout.fillWidth: true
                text: cell.accessName
                textFormat: Text.PlainText
                font.bold: true
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            // Drawn as a flat button, read and skipped as the text it is: it has no action.
            Button {
                objectName: "levelKind"
                flat: true
                focusPolicy: Qt.NoFocus
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                padding: 2
                leftPadding: 0
                topInset: 0
                bottomInset: 0
                font.pixelSize: Theme.sizes.smallText
                font.capitalization: Font.MixedCase
                // As wide as its label, so that it lines up under the name.
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                text: cell.controller ? cell.controller.levelStatusLabel(cell.status) : ""
            }
        }

        ToolButton {
            id: menuButton
            objectName: "levelMenu"
            visible: cell.hasMenu
            Layout.rightMargin: Theme.sizes.gap
            text: "\ue5d4" // material "more_vert"
            font.family: AppEnvironment.iconFamily("MaterialIcons")
            font.pixelSize: Theme.sizes.icon
            Accessible.name: "Edit Options"
            ToolTip.visible: hovered
            ToolTip.text: "Edit Options"
            onClicked: rowMenu.openFrom(menuButton)

            RowMenu {
                id: rowMenu
                objectName: "levelMenuPopup"
                y: menuButton.height

                LevelMenuItem {
                    value: "Edit"
                    onTriggered: cell.choose(value)
                    label: "Edit"
                    glyph: "\ue3c9" // material "edit"
                    shown: cell.status === 1
                }
                LevelMenuItem {
                    value: "PAGE_EDIT_CONTROLS"
                    onTriggered: cell.choose(value)
                    label: "Page Access"
                    glyph: "\ue2c8" // material "folder_open"
                }
                LevelMenuItem {
                    value: "EDIT_CONTROLS"
                    onTriggered: cell.choose(value)
                    label: "Activity Access"
                    glyph: "\ue8f4" // material "visibility"
                }
            }
        }
    }
}
