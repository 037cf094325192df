import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// A time of day kept as "HH:mm". Enter or Space opens the dials (starting at the field's time, else now),
// where the arrows turn them and Enter picks.
FocusScope {
    id: editor

    required property FormField field

    implicitHeight: column.implicitHeight

    function openPicker() {
        const now = new Date()
        popup.openAt(editor.field.hour >= 0 ? editor.field.hour : now.getHours(),
                     editor.field.minute >= 0 ? editor.field.minute : now.getMinutes())
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        FieldLabel {
            field: editor.field
            raised: editor.field.text.length > 0
            Layout.fillWidth: true
        }
        TextField {
            id: input
            background: FieldUnderline { field: input }
            objectName: "field_" + editor.field.name
            placeholderTextColor: Theme.colors.onSurfaceVariant
            focus: true
            Layout.fillWidth: true
            readOnly: true
            placeholderText: editor.field.label
            text: editor.field.text
            enabled: editor.field.enabled
            rightPadding: 40
            Accessible.name: editor.field.label
            Accessible.description: editor.field.errorText

            Keys.onReturnPressed: editor.openPicker()
            Keys.onEnterPressed: editor.openPicker()
            Keys.onSpacePressed: editor.openPicker()
            TapHandler { onTapped: editor.openPicker() }

            ToolButton {
                objectName: "timePickerButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "\ue192"
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                font.pixelSize: 22
                Accessible.name: "Pick a time"
                onClicked: editor.openPicker()
            }
        }
    }

    TimePickerPopup {
        id: popup
        y: column.height
        // The keys come back to the field, whether a time was picked or not.
        onClosed: input.forceActiveFocus()
        onPicked: (hour, minute) => editor.field.editTime(hour, minute)
    }
}
