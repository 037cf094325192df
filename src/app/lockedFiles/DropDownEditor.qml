import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// A choice among the field's items ({label, value}); the hint shows while none is chosen.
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
        ComboBox {
            objectName: "field_" + editor.field.name
            focus: true
            Layout.fillWidth: true
            model: editor.field.items
            textRole: "label"
            valueRole: "value"
            enabled: editor.field.enabled
            displayText: currentIndex < 0 ? editor.field.hint : currentText
            currentIndex: editor.field.choiceIndex
            Accessible.name: editor.field.label
            Accessible.description: editor.field.errorText
            onActivated: editor.field.edit(currentValue)
        }
    }
}
