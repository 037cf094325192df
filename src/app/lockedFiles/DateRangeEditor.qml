import QtQuick
import QtQuick.Layouts
import Mivora

// A range of days, shown as "<first> - <last>" and kept as the text that the owners split with
// `dateFromRangePicker`. Enter or Space opens the calendar: Enter picks the first day, then the last.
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
            raised: editor.field.text.length > 0 || !editor.field.enabled
            Layout.fillWidth: true
        }
        DateRangeField {
            id: picker
            objectName: "field_" + editor.field.name
            focus: true
            Layout.fillWidth: true
            label: editor.field.label
            locked: !editor.field.enabled
            minimumDate: editor.field.firstDate
            maximumDate: editor.field.lastDate
            onRangePicked: (start, end) => editor.field.editRange(start, end)
        }
    }

    // Kept in step with the field, also after the control has set its own days.
    Binding {
        target: picker
        property: "startDate"
        value: editor.field.rangeStart
    }
    Binding {
        target: picker
        property: "endDate"
        value: editor.field.rangeEnd
    }
}
