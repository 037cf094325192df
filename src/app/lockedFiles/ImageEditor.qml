import QtQuick
import Mivora

// A picture row: the picture slot of the field's upload owner. Focused (a refused save names the picture), the
// keyboard goes to the slot's button.
FocusScope {
    id: editor

    required property FormField field

    implicitHeight: slot.implicitHeight

    PictureSlot {
        id: slot
        objectName: "field_" + editor.field.name
        focus: true
        anchors.horizontalCenter: parent.horizontalCenter
        upload: editor.field.uploadSlot
        folder: editor.field.uploadFolder
    }
}
