import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// One cell of a form: the editor of the field's kind, writing every edit to the field, with the field's
// message under it. An invisible field takes no room.
Item {
    id: cell
    objectName: field ? "formCell_" + field.name : "formCell"
    visible: field ? field.visible : false

    property FormField field
    signal focusWanted()

    implicitHeight: column.implicitHeight + 10
    height: implicitHeight

    // The editor of each kind: text, number, e-mail and password share one.
    function editorOf(kind) {
        switch (kind) {
        case FormField.Heading: return "HeadingEditor.qml"
        case FormField.Chips: return "ChipsEditor.qml"
        case FormField.Image: return "ImageEditor.qml"
        case FormField.MultiLine: return "MultiLineEditor.qml"
        case FormField.DropDown: return "DropDownEditor.qml"
        case FormField.SearchableDropDown: return "SearchableDropDownEditor.qml"
        case FormField.Switch: return "SwitchEditor.qml"
        case FormField.CheckBox: return "CheckBoxEditor.qml"
        case FormField.Radio: return "RadioEditor.qml"
        case FormField.Date: return "DateEditor.qml"
        case FormField.DateRange: return "DateRangeEditor.qml"
        case FormField.Time: return "TimeEditor.qml"
        case FormField.Phone: return "PhoneEditor.qml"
        case FormField.TypeAhead: return "TypeAheadEditor.qml"
        case FormField.Text:
        case FormField.Number:
        case FormField.Email:
        case FormField.Password:
        default: return "TextFieldEditor.qml"
        }
    }

    // The editor gets its field before its first binding runs.
    function load() {
        if (cell.field)
            editor.setSource(cell.editorOf(cell.field.kind), { field: cell.field, focus: true })
        else
            editor.source = ""
    }

    onFieldChanged: cell.load()
    Component.onCompleted: if (editor.status === Loader.Null) cell.load()

    Connections {
        target: cell.field
        // As the keyboard would bring it there, so its ring shows.
        function onFocusRequested() {
            cell.focusWanted()
            editor.forceActiveFocus(Qt.TabFocusReason)
        }
        // The whole cell, its message included; the keyboard stays where it is.
        function onRevealRequested() { SharedControls.reveal(cell) }
    }

    // A read-only field sits on a filled ground without the line of a box to type in; the ground is ringed while
    // the field has the keyboard.
    Rectangle {
        id: readOnlyGround
        objectName: cell.field ? "readOnlyGround_" + cell.field.name : "readOnlyGround"
        readonly property bool focused: editor.activeFocus
        visible: cell.field !== null && !cell.field.enabled && cell.field.kind !== FormField.Heading
                 && cell.field.kind !== FormField.Chips && cell.field.kind !== FormField.Image
        x: column.x + editor.x - 4
        y: column.y + editor.y - 2
        width: editor.width + 8
        height: editor.height + 4
        radius: 4
        color: Theme.colors.surfaceVariant
        border.width: readOnlyGround.focused ? 2 : 0
        border.color: Theme.colors.focusRing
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

            // A click on a read-only field takes the keyboard to it, where typing changes nothing; it opens no
            // list or calendar and leaves no key to the field that had the keyboard before.
            MouseArea {
                objectName: cell.field ? "readOnlyCover_" + cell.field.name : "readOnlyCover"
                anchors.fill: parent
                z: 1
                visible: readOnlyGround.visible
                onPressed: editor.forceActiveFocus(Qt.MouseFocusReason)
                onWheel: wheel => wheel.accepted = true
            }
            FieldLock {
                scope: cell
                active: readOnlyGround.visible
            }
        }

        // The room of one line of message stays while an enabled field may refuse what is typed, so a message
        // coming or going never moves the fields below; a longer message takes the lines it needs.
        Item {
            id: messageRoom
            readonly property bool kept: cell.field !== null && cell.field.mayRefuse && cell.field.enabled
            objectName: cell.field ? "fieldMessageRoom_" + cell.field.name : "fieldMessageRoom"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(messageRoom.kept ? Math.ceil(lineRoom.height) : 0,
                                             message.text.length > 0 ? message.implicitHeight : 0)
            visible: messageRoom.kept || message.text.length > 0

            Label {
                id: message
                objectName: cell.field ? "fieldError_" + cell.field.name : "fieldError"
                width: parent.width
                visible: text.length > 0
                text: cell.field ? cell.field.errorText : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.colors.error
                font.pixelSize: 12
            }
            FontMetrics {
                id: lineRoom
                font: message.font
            }
        }
    }
}
