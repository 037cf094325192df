import QtQuick
import Mivora

// A picture row: the picture slot of the field's upload owner.
Item {
    id: editor

    required property FormField field

    implicitHeight: slot.implicitHeight

    PictureSlot {
        id: slot
        objectName: "field_" + editor.field.name
        anchors.horizontalCenter: parent.horizontalCenter
        upload: editor.field.uploadSlot
        folder: editor.field.uploadFolder
    }
}
