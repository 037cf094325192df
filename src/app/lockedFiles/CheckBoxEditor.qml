import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// A check box with, where the form asks for them, its label as a flat button and a side text at the far end.
FocusScope {
    id: editor

    required property FormField field

    implicitHeight: row.implicitHeight

    RowLayout {
        id: row
        width: parent.width
        spacing: 4

        CheckBox {
            objectName: "field_" + editor.field.name
            focus: true
            text: editor.field.labelIsButton ? "" : editor.field.label
            checked: editor.field.value === true
            // Read-only: reached by a click, not by Tab; neither changes it (see the cell's cover).
            activeFocusOnTab: editor.field.enabled || activeFocus
            Accessible.name: editor.field.spokenName
            Accessible.description: editor.field.errorText
            Accessible.readOnly: !editor.field.enabled
            onToggled: editor.field.edit(checked)
        }
        // Labels drawn as buttons: "&" is text, not a shortcut mark, and the case stays as written.
        Button {
            visible: editor.field.labelIsButton
            flat: true
            text: editor.field.label.replace(/&/g, "&&")
            font.capitalization: Font.MixedCase
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            Accessible.name: editor.field.spokenName
            Accessible.description: editor.field.errorText
        }
        Button {
            visible: editor.field.sideTextAsButton && editor.field.sideText.length > 0
            flat: true
            text: editor.field.sideText.replace(/&/g, "&&")
            font.capitalization: Font.MixedCase
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            Accessible.name: editor.field.sideText
        }
        Item { Layout.fillWidth: true }
        Label {
            visible: !editor.field.sideTextAsButton && editor.field.sideText.length > 0
            text: editor.field.sideText
            textFormat: Text.PlainText
            Layout.rightMargin: 8
        }
    }
}
