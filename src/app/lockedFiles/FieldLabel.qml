import QtQuick
import QtQuick.Controls
import Mivora

// The small label above a field's editor. Editors whose placeholder names the empty field raise it only once
// the field holds a value.
Label {
    id: caption

    required property FormField field
    property bool raised: true

    objectName: "label_" + caption.field.name
    text: caption.field.label
    textFormat: Text.PlainText
    font.pixelSize: 12
    elide: Text.ElideRight
    opacity: caption.raised ? 1 : 0
}
