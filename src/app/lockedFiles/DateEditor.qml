import QtQuick
import QtQuick.Controls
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
            raised: editor.field.text.length > 0 || !editor.field.enabled
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: 0
            Layout.fillWidth: true

            DatePickerField {
                id: picker
                objectName: "field_" + editor.field.name
                focus: true
                Layout.fillWidth: true
                label: editor.field.label
                locked: !editor.field.enabled
                minimumDate: editor.field.firstDate
                maximumDate: editor.field.lastDate
                onPicked: day => editor.field.editDate(day)
            }
            // The end button: a sheet asking for a number, or the field's own action.
            ToolButton {
                id: action
                objectName: "fieldAction_" + editor.field.name
                visible: editor.field.actionName.length > 0
                enabled: editor.field.enabled
                text: "\ue7e9" // cake
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                font.pixelSize: 22
                Accessible.name: editor.field.actionName
                ToolTip.visible: hovered
                ToolTip.text: editor.field.actionName
                onClicked: {
                    if (editor.field.promptTitle.length > 0)
                        prompt.open()
                    else
                        editor.field.runAction()
                }
                FocusRing { shown: action.visualFocus; radius: 4 }
            }
        }
    }

    FieldPromptSheet {
        id: prompt
        field: editor.field
        onClosed: action.forceActiveFocus()
    }

    // Kept in step with the field, also after the control has set its own day.
    Binding {
        target: picker
        property: "selectedDate"
        value: editor.field.dateValue
    }
}
