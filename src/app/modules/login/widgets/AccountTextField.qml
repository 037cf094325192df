import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// A text field of an account form bound to one FormField: every edit goes to the field, its message shows
// under it. The label stands above the text once there is one (the placeholder shows it while empty); a field
// with a hint shows the hint as its placeholder while it has the keyboard, the label then above it, so the hint
// stays inside the field and never lies over another. The message's line is kept, empty, while there is none. A
// password field has an eye button that shows or hides it, reached by Tab after the text.
ColumnLayout {
    id: cell
    objectName: field ? "accountField_" + field.name : "accountField"

    property var field
    property bool password: false
    property bool hidden: true
    readonly property alias input: editor
    readonly property bool hintShown: cell.field ? cell.field.hint.length > 0 && editor.activeFocus : false
    signal toggleHidden()
    signal submitted()

    spacing: 2
    // The bridge gives a password box no name whatever it is told, so its group carries the label.
    Accessible.role: Accessible.Grouping
    Accessible.name: cell.password && cell.field ? cell.field.label : ""
    Accessible.ignored: !cell.password

    Connections {
        target: cell.field
        function onFocusRequested() { editor.forceActiveFocus() }
    }

    Label {
        objectName: cell.field ? "label_" + cell.field.name : "label"
        Layout.fillWidth: true
        text: cell.field ? cell.field.label : ""
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Theme.colors.onSurfaceVariant
        elide: Text.ElideRight
        opacity: editor.text.length > 0 || cell.hintShown ? 1 : 0
        Accessible.ignored: true
    }

    TextField {
        id: editor
        background: FieldUnderline { field: editor }
        objectName: cell.field ? "input_" + cell.field.name : "input"
        Layout.fillWidth: true
        placeholderText: cell.hintShown ? cell.field.hint : (cell.field ? cell.field.label : "")
        text: cell.field && cell.field.value !== undefined && cell.field.value !== null ? String(cell.field.value) : ""
        echoMode: cell.password && cell.hidden ? TextInput.Password : TextInput.Normal
        inputMethodHints: cell.field && cell.field.digitsOnly ? Qt.ImhDigitsOnly
                                                              : (cell.password ? Qt.ImhNoPredictiveText : Qt.ImhNone)
        validator: cell.field && cell.field.digitsOnly ? digits : null
        rightPadding: cell.password ? eye.width + 8 : leftPadding
        placeholderTextColor: Theme.colors.onSurfaceVariant
        Accessible.name: cell.field ? cell.field.label : ""
        Accessible.description: cell.field ? cell.field.errorText : ""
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
            focusPolicy: Qt.StrongFocus
            font.family: AppEnvironment.iconFamily("MaterialIcons")
            font.pixelSize: 25
            // visibility (open eye) while hidden, visibility_off (crossed out) while shown
            text: cell.hidden ? "\ue8f4" : "\ue8f5"
            Accessible.name: cell.hidden ? "Show Password" : "Hide Password"
            onClicked: cell.toggleHidden()
            FocusRing { shown: eye.visualFocus; inset: 2 }
        }
    }

    Label {
        objectName: cell.field ? "error_" + cell.field.name : "error"
        Layout.fillWidth: true
        // Its line is kept while there is no message, so that a message never moves what lies below.
        Layout.preferredHeight: implicitHeight
        opacity: text.length > 0 ? 1 : 0
        text: cell.field ? cell.field.errorText : ""
        textFormat: Text.PlainText
        color: Theme.colors.error
        font.pixelSize: 12
    }
}
