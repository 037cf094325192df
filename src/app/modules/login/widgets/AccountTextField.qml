import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// A text field of an account form bound to one FormField: every edit goes to the field, its message shows
// under it. A password field has an eye button that shows or hides it.
ColumnLayout {
    id: cell
    objectName: field ? "accountField_" + field.name : "accountField"

    property var field
    property bool password: false
    property bool hidden: true
    readonly property alias input: editor
    signal toggleHidden()
    signal submitted()

    spacing: 2

    Connections {
        target: cell.field
        function onFocusRequested() { editor.forceActiveFocus() }
    }

    TextField {
        id: editor
        objectName: cell.field ? "input_" + cell.field.name : "input"
        Layout.fillWidth: true
        placeholderText: cell.field ? cell.field.label : ""
        text: cell.field && cell.field.value !== undefined && cell.field.value !== null ? String(cell.field.value) : ""
        echoMode: cell.password && cell.hidden ? TextInput.Password : TextInput.Normal
        inputMethodHints: cell.field && cell.field.digitsOnly ? Qt.ImhDigitsOnly
                                                              : (cell.password ? Qt.ImhNoPredictiveText : Qt.ImhNone)
        validator: cell.field && cell.field.digitsOnly ? digits : null
        rightPadding: cell.password ? eye.width + 8 : leftPadding
        Accessible.name: cell.field ? cell.field.label : ""
        ToolTip.visible: cell.field && cell.field.hint.length > 0 && activeFocus && text.length === 0
        ToolTip.text: cell.field ? cell.field.hint : ""
        onTextEdited: cell.field.edit(text)
        onAccepted: cell.submitted()

        RegularExpressionValidator {
            id: digits
            regularExpression: /[0-9]*/
        }

        ToolButton {
            id: eye
            objectName: cell.field ? "eye_" + cell.field.name : "eye"
            visible: cell.password
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            focusPolicy: Qt.NoFocus
            font.family: AppEnvironment.iconFamily("MaterialIcons")
            font.pixelSize: 25
            // visibility (open eye) while hidden, visibility_off (crossed out) while shown
            text: cell.hidden ? "\ue8f4" : "\ue8f5"
            Accessible.name: cell.hidden ? "Show Password" : "Hide Password"
            onClicked: cell.toggleHidden()
        }
    }

    Label {
        objectName: cell.field ? "error_" + cell.field.name : "error"
        Layout.fillWidth: true
        visible: text.length > 0
        text: cell.field ? cell.field.errorText : ""
        textFormat: Text.PlainText
        color: Theme.colors.error
        font.pixelSize: 12
    }
}
