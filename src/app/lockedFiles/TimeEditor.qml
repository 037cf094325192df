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
            raised: editor.field.text.length > 0 || !editor.field.enabled
            Layout.fillWidth: true
        }
        TextField {
            id: input
            background: FieldUnderline { field: input; visible: editor.field.enabled }
            objectName: "field_" + editor.field.name
            placeholderTextColor: Theme.colors.onSurfaceVariant
            focus: true
            Layout.fillWidth: true
            readOnly: true
            placeholderText: !editor.field.enabled ? "-" : editor.field.label
            text: editor.field.text
            activeFocusOnTab: editor.field.enabled || activeFocus
            color: !editor.field.enabled ? Theme.colors.onSurfaceVariant : Material.foreground
            rightPadding: 40
            Accessible.name: editor.field.spokenName
            Accessible.description: editor.field.errorText
            Accessible.readOnly: !editor.field.enabled
            Accessible.editable: editor.field.enabled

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
                visible: editor.field.enabled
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
