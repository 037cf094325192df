import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// A compact row: the information button, the label as the title, the switch at the row's end. The button,
// shown when the field has an information text, opens it in a dialog.
FocusScope {
    id: editor

    required property FormField field

    implicitHeight: row.implicitHeight

    RowLayout {
        id: row
        width: parent.width
        spacing: 4

        ToolButton {
            objectName: "info_" + editor.field.name
            visible: editor.field.infoTitle.length > 0
            text: "\ue88e"
            font.family: AppEnvironment.iconFamily("MaterialIcons")
            font.pixelSize: 20
            Accessible.name: editor.field.infoTitle
            onClicked: infoDialog.open()
        }
        Label {
            Layout.fillWidth: true
            text: editor.field.label
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        Switch {
            objectName: "field_" + editor.field.name
            focus: true
            checked: editor.field.value === true
            // Read-only: reached by a click, not by Tab; neither changes it (see the cell's cover).
            activeFocusOnTab: editor.field.enabled || activeFocus
            Accessible.name: editor.field.spokenName
            Accessible.description: editor.field.errorText
            Accessible.readOnly: !editor.field.enabled
            onToggled: editor.field.edit(checked)
        }
    }

    Dialog {
        id: infoDialog
        objectName: "infoDialog"
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        modal: true
        Overlay.modal: Scrim {}
        width: 420
        title: editor.field.infoTitle
        standardButtons: Dialog.Ok

        Label {
            objectName: "infoMessage"
            width: parent.width
            text: editor.field.infoMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
