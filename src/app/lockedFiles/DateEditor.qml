import QtQuick
import QtQuick.Layouts
import Mivora

// One day, shown as "Sat, 07-03-2026" and kept as "2026-03-07". Enter or Space opens the calendar, where the
// arrows move and Enter picks.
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
            raised: editor.field.text.length > 0
            Layout.fillWidth: true
        }
        DatePickerField {
            id: picker
            objectName: "field_" + editor.field.name
            focus: true
            Layout.fillWidth: true
            label: editor.field.label
            enabled: editor.field.enabled
            minimumDate: editor.field.firstDate
            maximumDate: editor.field.lastDate
            onPicked: day => editor.field.editDate(day)
        }
    }

    // Kept in step with the field, also after the control has set its own day.
    Binding {
        target: picker
        property: "selectedDate"
        value: editor.field.dateValue
    }
}
