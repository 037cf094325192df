import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// A choice among the field's items ({label, value}); the hint shows while none is chosen. An optional choice has
// a clear button and empties by Delete or Backspace.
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
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            ComboBox {
                id: box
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
                // An optional choice empties again from the keyboard.
                Keys.onPressed: event => {
                    if ((event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace) && clear.visible) {
                        editor.field.clear()
                        event.accepted = true
                    }
                }
            }
            ToolButton {
                id: clear
                objectName: "clear_" + editor.field.name
                visible: editor.field.clearable && editor.field.enabled && box.currentIndex >= 0
                text: "\ue5cd"
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                font.pixelSize: 20
                focusPolicy: Qt.NoFocus
                Accessible.name: "Clear " + editor.field.label
                ToolTip.visible: hovered
                ToolTip.text: "Clear"
                onClicked: editor.field.clear()
            }
        }
    }
}
