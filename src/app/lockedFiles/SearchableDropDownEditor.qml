import QtQuick
import QtQuick.Layouts
import Mivora

// A choice among many items, searched by typing in its pop-up.
FocusScope {
    id: editor

    required property FormField field

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        FieldLabel {
            field: editor.field
            Layout.fillWidth: true
        }
        SearchableDropDown {
            id: dropDown
            objectName: "field_" + editor.field.name
            focus: true
            Layout.fillWidth: true
            label: editor.field.label
            hint: editor.field.hint
            locked: !editor.field.enabled
            items: editor.field.searchEntries
            clearable: editor.field.clearable
            onPicked: entry => editor.field.edit(entry.id)
            onCleared: editor.field.clear()
        }
    }

    // Kept in step with the field, also after the control has set its own choice.
    Binding {
        target: dropDown
        property: "selectedItem"
        value: editor.field.choiceIndex < 0 ? null : editor.field.searchEntries[editor.field.choiceIndex]
    }
}
