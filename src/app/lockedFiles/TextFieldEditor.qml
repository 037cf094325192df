import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// Text, number, e-mail and password fields. A field with a hint shows the hint in its empty box under its
// label; one without shows its label in the empty box and raises it above once there is text. Enter moves to
// the next field.
FocusScope {
    id: editor

    required property FormField field
    readonly property bool password: editor.field.kind === FormField.Password

    implicitHeight: textColumn.implicitHeight
    // The bridge gives a password box no name whatever it is told, so its group carries the label.
    Accessible.role: Accessible.Grouping
    Accessible.name: editor.password ? editor.field.spokenName : ""
    Accessible.ignored: !editor.password

    ColumnLayout {
        id: textColumn
        width: parent.width
        spacing: 0

        FieldLabel {
            field: editor.field
            raised: editor.field.text.length > 0 || editor.field.hint.length > 0 || !editor.field.enabled
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            TextField {
                id: input
                background: FieldUnderline { field: input; visible: editor.field.enabled }
                placeholderTextColor: Theme.colors.onSurfaceVariant
                focus: true
                Layout.fillWidth: true
                objectName: "field_" + editor.field.name
                placeholderText: editor.field.hint.length > 0 ? editor.field.hint
                                                              : (!editor.field.enabled ? "-" : editor.field.label)
                text: editor.field.text
                // A read-only field (a computed total) is reached by a click, not by Tab, and is read, never
                // disabled grey.
                readOnly: !editor.field.enabled
                activeFocusOnTab: editor.field.enabled || activeFocus
                color: !editor.field.enabled ? Theme.colors.onSurfaceVariant : Material.foreground
                echoMode: editor.password ? TextInput.Password : TextInput.Normal
                inputMethodHints: editor.field.digitsOnly || editor.field.kind === FormField.Number
                                  ? Qt.ImhDigitsOnly
                                  : (editor.field.kind === FormField.Email ? Qt.ImhEmailCharactersOnly
                                                                            : (editor.password ? Qt.ImhNoPredictiveText
                                                                                               : Qt.ImhNone))
                validator: editor.field.digitsOnly ? digits : null
                leftPadding: editor.field.iconText.length > 0 ? 36 : undefined
                Accessible.name: editor.field.spokenName
                Accessible.description: editor.field.errorText
                Accessible.readOnly: !editor.field.enabled
                Accessible.editable: editor.field.enabled
                onTextEdited: {
                    // The field may capitalise what was typed; the caret stays where it was.
                    const caret = cursorPosition
                    editor.field.edit(text)
                    cursorPosition = caret
                }
                onAccepted: nextItemInFocusChain().forceActiveFocus()

                RegularExpressionValidator {
                    id: digits
                    regularExpression: /[0-9]*/
                }
                Text {
                    visible: editor.field.iconText.length > 0
                    anchors.left: parent.left
                    anchors.leftMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    text: editor.field.iconText
                    font.family: AppEnvironment.iconFamily(editor.field.iconFamily || "MaterialIcons")
                    font.pixelSize: 20
                    color: Theme.colors.onSurfaceVariant
                    Accessible.ignored: true
                }
            }
            ToolButton {
                id: action
                objectName: "fieldAction_" + editor.field.name
                visible: editor.field.actionName.length > 0
                enabled: editor.field.enabled
                text: "\u20b9"
                font.pixelSize: 18
                Accessible.name: editor.field.actionName
                ToolTip.visible: hovered
                ToolTip.text: editor.field.actionName
                onClicked: editor.field.runAction()
                FocusRing { shown: action.visualFocus; radius: 4 }
            }
        }
    }
}
