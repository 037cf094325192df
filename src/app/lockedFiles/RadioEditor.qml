pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// One choice of a few, all shown as radio buttons.
ColumnLayout {
    id: editor

    required property FormField field

    objectName: "field_" + editor.field.name
    spacing: 0

    Label {
        text: editor.field.label
        textFormat: Text.PlainText
        font.pixelSize: 12
    }
    Flow {
        Layout.fillWidth: true
        Repeater {
            id: choices
            model: editor.field.items
            delegate: RadioButton {
                id: choice
                required property var modelData
                text: choice.modelData.label
                activeFocusOnTab: editor.field.enabled || activeFocus
                Accessible.readOnly: !editor.field.enabled
            }
            onItemAdded: (index, item) => group.addButton(item)
        }
    }

    ButtonGroup {
        id: group
        onClicked: button => {
            for (let i = 0; i < choices.count; ++i) {
                if (choices.itemAt(i) === button)
                    editor.field.edit(editor.field.items[i].value)
            }
        }
    }
    // The chosen item follows the field; none is checked while the value is not among the items.
    Binding {
        target: group
        property: "checkedButton"
        value: editor.field.choiceIndex < 0 || editor.field.choiceIndex >= choices.count
               ? null : choices.itemAt(editor.field.choiceIndex)
    }
}
