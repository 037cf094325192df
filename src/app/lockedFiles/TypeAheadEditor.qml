import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// Free text with the server's suggestions under it once 3 characters are typed. Down and Up go through the
// list, Enter picks the highlighted one (or moves on when none is), Escape closes the list; a click picks too.
FocusScope {
    id: editor

    required property FormField field

    implicitHeight: column.implicitHeight

    function choose(index) {
        const suggestions = editor.field.suggestions
        if (index >= 0 && index < suggestions.length)
            editor.field.pick(suggestions[index])
        input.forceActiveFocus()
    }

    Connections {
        target: editor.field
        function onSuggestionsChanged() { list.currentIndex = -1 }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        FieldLabel {
            field: editor.field
            raised: editor.field.text.length > 0 || editor.field.hint.length > 0 || !editor.field.enabled
            Layout.fillWidth: true
        }
        TextField {
            id: input
            background: FieldUnderline { field: input; visible: editor.field.enabled }
            objectName: "field_" + editor.field.name
            placeholderTextColor: Theme.colors.onSurfaceVariant
            focus: true
            Layout.fillWidth: true
            placeholderText: editor.field.hint.length > 0 ? editor.field.hint
                                                          : (!editor.field.enabled ? "-" : editor.field.label)
            text: editor.field.text
            readOnly: !editor.field.enabled
            activeFocusOnTab: editor.field.enabled || activeFocus
            color: !editor.field.enabled ? Theme.colors.onSurfaceVariant : Material.foreground
            Accessible.name: editor.field.spokenName
            Accessible.description: editor.field.errorText
            Accessible.readOnly: !editor.field.enabled
            Accessible.editable: editor.field.enabled
            onTextEdited: editor.field.edit(text)
            onActiveFocusChanged: if (!activeFocus) editor.field.dismissSuggestions()

            Keys.onDownPressed: event => {
                event.accepted = suggestions.visible
                if (suggestions.visible)
                    list.currentIndex = Math.min(list.count - 1, list.currentIndex + 1)
            }
            Keys.onUpPressed: event => {
                event.accepted = suggestions.visible
                if (suggestions.visible)
                    list.currentIndex = Math.max(-1, list.currentIndex - 1)
            }
            Keys.onEscapePressed: event => {
                event.accepted = suggestions.visible
                if (suggestions.visible)
                    editor.field.dismissSuggestions()
            }
            Keys.onPressed: event => {
                if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                    return
                event.accepted = true
                if (suggestions.visible && list.currentIndex >= 0)
                    editor.choose(list.currentIndex)
                else
                    input.nextItemInFocusChain().forceActiveFocus()
            }
        }
    }

    // Shown while the text field has the focus and the server has suggestions for its text.
    Popup {
        id: suggestions
        objectName: "typeAheadPopup"
        y: column.height
        width: editor.width
        height: Math.min(240, list.contentHeight + topPadding + bottomPadding)
        padding: 4
        closePolicy: Popup.NoAutoClose
        visible: input.activeFocus && editor.field.suggestions.length > 0

        ListView {
            id: list
            objectName: "typeAheadList"
            anchors.fill: parent
            clip: true
            currentIndex: -1
            model: editor.field.suggestions

            // Rows draw only; a tap on the list picks the row under it.
            TapHandler {
                onTapped: eventPoint => editor.choose(list.indexAt(eventPoint.position.x + list.contentX,
                                                                   eventPoint.position.y + list.contentY))
            }

            delegate: Rectangle {
                id: row
                required property string modelData
                required property int index
                objectName: "suggestion-" + row.index
                width: ListView.view.width
                implicitHeight: rowText.implicitHeight + 20
                // The current row in the primary colour and its ink, as in the other drop-down lists.
                color: row.ListView.isCurrentItem ? Theme.colors.primary : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: row.modelData

                Label {
                    id: rowText
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: row.ListView.isCurrentItem ? Theme.colors.onPrimary : Theme.colors.onSurface
                }
            }
        }
    }
}
