import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// One cell of a form: the editor of the field's kind, writing every edit to the field, with the field's
// message under it. Kinds that shared controls will take over (date, time, searchable drop-down, phone) use a
// plain text editor for now.
Item {
    id: cell
    objectName: field ? "formCell_" + field.name : "formCell"

    property var field
    signal focusWanted()

    readonly property string kind: field ? field.kind : "text"
    readonly property string valueText: field && field.value !== undefined && field.value !== null
                                        ? String(field.value) : ""

    implicitHeight: column.implicitHeight + 10
    height: implicitHeight

    Connections {
        target: cell.field
        function onFocusRequested() {
            cell.focusWanted()
            if (editor.item)
                editor.item.forceActiveFocus()
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 5
        spacing: 2

        Loader {
            id: editor
            Layout.fillWidth: true
            sourceComponent: {
                switch (cell.kind) {
                case "heading": return headingEditor
                case "multiline": return multiLineEditor
                case "dropdown": return dropDownEditor
                case "searchable": return dropDownEditor
                case "switch": return switchEditor
                case "checkbox": return checkBoxEditor
                case "radio": return radioEditor
                default: return textEditor
                }
            }
        }

        Label {
            objectName: cell.field ? "fieldError_" + cell.field.name : "fieldError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: cell.field ? cell.field.errorText : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Material.color(Material.Red)
            font.pixelSize: 12
        }
    }

    Component {
        id: headingEditor
        Label {
            text: cell.field.label
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 15
        }
    }

    Component {
        id: textEditor
        TextField {
            objectName: "field_" + cell.field.name
            placeholderText: cell.field.label
            text: cell.valueText
            enabled: cell.field.enabled
            echoMode: cell.kind === "password" ? TextInput.Password : TextInput.Normal
            inputMethodHints: cell.field.digitsOnly || cell.kind === "number" || cell.kind === "phone"
                              ? Qt.ImhDigitsOnly
                              : (cell.kind === "email" ? Qt.ImhEmailCharactersOnly
                                                       : (cell.kind === "password" ? Qt.ImhNoPredictiveText : Qt.ImhNone))
            validator: cell.field.digitsOnly ? digits : null
            Accessible.name: cell.field.label
            ToolTip.visible: cell.field.hint.length > 0 && activeFocus && text.length === 0
            ToolTip.text: cell.field.hint
            onTextEdited: cell.field.edit(text)
            onAccepted: nextItemInFocusChain().forceActiveFocus()
            RegularExpressionValidator {
                id: digits
                regularExpression: /[0-9]*/
            }
        }
    }

    Component {
        id: multiLineEditor
        TextArea {
            objectName: "field_" + cell.field.name
            placeholderText: cell.field.label
            text: cell.valueText
            enabled: cell.field.enabled
            wrapMode: TextEdit.Wrap
            Accessible.name: cell.field.label
            onTextChanged: if (text !== cell.valueText) cell.field.edit(text)
        }
    }

    Component {
        id: dropDownEditor
        ColumnLayout {
            spacing: 0
            Label {
                text: cell.field.label
                textFormat: Text.PlainText
                font.pixelSize: 12
            }
            ComboBox {
                objectName: "field_" + cell.field.name
                Layout.fillWidth: true
                model: cell.field.items
                textRole: "label"
                valueRole: "value"
                enabled: cell.field.enabled
                displayText: currentIndex < 0 ? cell.field.hint : currentText
                currentIndex: indexOfValue(cell.field.value)
                Accessible.name: cell.field.label
                onActivated: cell.field.edit(currentValue)
            }
        }
    }

    Component {
        id: switchEditor
        Switch {
            objectName: "field_" + cell.field.name
            text: cell.field.label
            checked: cell.field.value === true
            enabled: cell.field.enabled
            onToggled: cell.field.edit(checked)
        }
    }

    Component {
        id: checkBoxEditor
        CheckBox {
            objectName: "field_" + cell.field.name
            text: cell.field.label
            checked: cell.field.value === true
            enabled: cell.field.enabled
            onToggled: cell.field.edit(checked)
        }
    }

    Component {
        id: radioEditor
        ColumnLayout {
            objectName: "field_" + cell.field.name
            spacing: 0
            Label {
                text: cell.field.label
                textFormat: Text.PlainText
                font.pixelSize: 12
            }
            Flow {
                Layout.fillWidth: true
                Repeater {
                    model: cell.field.items
                    delegate: RadioButton {
                        required property var modelData
                        text: modelData.label
                        checked: cell.field.value === modelData.value
                        enabled: cell.field.enabled
                        onToggled: if (checked) cell.field.edit(modelData.value)
                    }
                }
            }
        }
    }
}
