import QtQuick
import QtQuick.Controls
import Mivora

// A text of several lines, at least as high as the field's line count. Tab and Shift+Tab leave the field as in
// every other field: the keyboard never types a tab into a stored text.
TextArea {
    id: editor

    required property FormField field

    objectName: "field_" + editor.field.name
    placeholderText: editor.field.label
    // The placeholder is the field's only label while it is empty: it is drawn as readable text.
    placeholderTextColor: Theme.colors.onSurfaceVariant
    text: editor.field.text
    enabled: editor.field.enabled
    wrapMode: TextEdit.Wrap
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding,
                             editor.field.lines * lineMetrics.lineSpacing + topPadding + bottomPadding)
    Accessible.name: editor.field.label
    Accessible.description: editor.field.errorText
    onTextChanged: if (text !== editor.field.text) editor.field.edit(text)

    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab)
            return
        event.accepted = true
        const back = event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier)
        const next = editor.nextItemInFocusChain(!back)
        if (next && next !== editor)
            next.forceActiveFocus(back ? Qt.BacktabFocusReason : Qt.TabFocusReason)
    }

    FontMetrics {
        id: lineMetrics
        font: editor.font
    }
}
