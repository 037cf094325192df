import QtQuick
import QtQuick.Layouts
import Mivora

// A telephone number with its country. The field keeps the number's digits and the country in `regionCode`;
// a number that is not one of the country's shows "Invalid Number".
FocusScope {
    id: editor

    required property FormField field

    implicitHeight: column.implicitHeight

    // The typed text keeps its spaces and dashes; it follows the field only when the digits differ.
    function showValue() {
        if (PhoneNumbers.digitsOf(phone.number) !== editor.field.text)
            phone.number = editor.field.text
    }

    Component.onCompleted: showValue()
    Connections {
        target: editor.field
        function onValueChanged() { editor.showValue() }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        FieldLabel {
            field: editor.field
            Layout.fillWidth: true
        }
        PhoneNumberField {
            id: phone
            objectName: "field_" + editor.field.name
            Layout.fillWidth: true
            label: editor.field.label
            locked: !editor.field.enabled
            showError: false
            onNumberEdited: number => editor.field.edit(PhoneNumbers.digitsOf(number))
            onRegionPicked: region => editor.field.regionCode = region
        }
    }

    Binding {
        target: phone
        property: "regionCode"
        value: editor.field.regionCode
    }
}
