pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// A row of chips that wraps: each a small icon and one line of text; an alert chip is red with white text. A shown
// row without chips keeps the room of one, so chips coming and going never move what is below.
Item {
    id: editor

    required property FormField field

    implicitHeight: Math.max(32, chips.implicitHeight)

    Flow {
        id: chips
        width: editor.width
        spacing: 4

        Repeater {
            model: Array.isArray(editor.field.value) ? editor.field.value : []
            delegate: Rectangle {
                id: chip
                required property var modelData
                required property int index
                readonly property bool alert: chip.modelData.alert === true
                readonly property color ink: chip.alert ? "white" : Theme.colors.onSurface
                objectName: "chip_" + editor.field.name + "_" + index
                implicitWidth: chipRow.implicitWidth + 20
                implicitHeight: 32
                radius: 8
                color: chip.alert ? Theme.colors.danger : "transparent"
                border.width: chip.alert ? 0 : 1
                border.color: Theme.colors.outline
                Accessible.role: Accessible.StaticText
                Accessible.name: chip.modelData.text

                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: text.length > 0
                        text: chip.modelData.icon || ""
                        font.family: AppEnvironment.iconFamily("MaterialIcons")
                        font.pixelSize: 16
                        color: chip.ink
                        Accessible.ignored: true
                    }
                    Label {
                        objectName: "chipText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.modelData.text
                        textFormat: Text.PlainText
                        color: chip.ink
                        maximumLineCount: 1
                    }
                }
            }
        }
    }
}
