import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// A text of several lines, at least as high as the field's line count. The label shows in the empty box and
// stands above it once there is text, as on the one-line fields. Tab and Shift+Tab leave the field as in every
// other field: the keyboard never types a tab into a stored text.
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
            raised: editor.field.text.length > 0 || !editor.field.enabled
            Layout.fillWidth: true
        }
        TextArea {
            id: area
            objectName: "field_" + editor.field.name
            focus: true
            Layout.fillWidth: true
            placeholderText: !editor.field.enabled ? "-" : editor.field.label
            // The placeholder names the empty field: it is drawn as readable text.
            placeholderTextColor: Theme.colors.onSurfaceVariant
            text: editor.field.text
            // The style's line, in the theme's field line while the field has no focus (the style's hint colour
            // falls short of 3:1).
            background: Rectangle {
                visible: editor.field.enabled
                y: area.height - height - area.bottomPadding / 2
                implicitWidth: 120
                height: area.activeFocus ? 2 : 1
                color: area.activeFocus ? area.Material.accentColor : Theme.colors.fieldLine
            }
            readOnly: !editor.field.enabled
            activeFocusOnTab: editor.field.enabled || activeFocus
            color: !editor.field.enabled ? Theme.colors.onSurfaceVariant : Material.foreground
            wrapMode: TextEdit.Wrap
            implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                     contentHeight + topPadding + bottomPadding,
                                     editor.field.lines * lineMetrics.lineSpacing + topPadding + bottomPadding)
            Accessible.name: editor.field.spokenName
            Accessible.description: editor.field.errorText
            Accessible.readOnly: !editor.field.enabled
            Accessible.editable: editor.field.enabled
            // The field may capitalise what was typed; the caret stays where it was.
            onTextChanged: {
                if (text === editor.field.text)
                    return
                const caret = cursorPosition
                editor.field.edit(text)
                cursorPosition = Math.min(caret, length)
            }

            Keys.onPressed: event => {
                if (event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab)
                    return
                event.accepted = true
                const back = event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier)
                const next = area.nextItemInFocusChain(!back)
                if (next && next !== area)
                    next.forceActiveFocus(back ? Qt.BacktabFocusReason : Qt.TabFocusReason)
            }

            FontMetrics {
                id: lineMetrics
                font: area.font
            }
        }
    }
}
