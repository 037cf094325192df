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
        // The clear button stands beside the box by anchors, whatever the order in which the value, the width and
        // the button's visibility arrive. An optional choice keeps the button's place while it is hidden, so a
        // pick or a clear moves neither the box nor its arrow.
        Item {
            Layout.fillWidth: true
            implicitHeight: Math.max(box.implicitHeight, clear.implicitHeight)
            ChoiceBox {
                id: box
                objectName: "field_" + editor.field.name
                focus: true
                anchors.left: parent.left
                anchors.right: editor.field.clearable ? clear.left : parent.right
                anchors.verticalCenter: parent.verticalCenter
                model: editor.field.items
                textRole: "label"
                valueRole: "value"
                // A read-only choice is reached by a click, not by Tab; it opens no list (see the cell's cover).
                activeFocusOnTab: editor.field.enabled || activeFocus
                indicator.visible: editor.field.enabled
                background.visible: editor.field.enabled
                displayText: currentIndex < 0 ? (!editor.field.enabled ? "-" : editor.field.hint) : currentText
                currentIndex: editor.field.choiceIndex
                Accessible.name: editor.field.spokenName
                Accessible.description: editor.field.errorText
                Accessible.readOnly: !editor.field.enabled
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
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: editor.field.clearable && editor.field.enabled && box.currentIndex >= 0
                text: "\ue5cd"
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                font.pixelSize: 20
                focusPolicy: Qt.NoFocus
                Accessible.name: "Clear " + editor.field.spokenName
                ToolTip.visible: hovered
                ToolTip.text: "Clear"
                onClicked: editor.field.clear()
            }
        }
    }
}
