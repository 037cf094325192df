import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// A heading inside a card: its icon, when it has one, and its title.
RowLayout {
    id: editor

    required property FormField field

    spacing: 8

    Text {
        visible: text.length > 0
        text: editor.field.iconText
        font.family: AppEnvironment.iconFamily(editor.field.iconFamily || "MaterialIcons")
        font.pixelSize: 18
        color: Theme.colors.primary
        Accessible.ignored: true
    }
    Label {
        objectName: "heading_" + editor.field.name
        Layout.fillWidth: true
        text: editor.field.label
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: 15
        wrapMode: Text.Wrap
    }
}
