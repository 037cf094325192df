import QtQuick
import QtQuick.Controls
import Mivora

// An outlined chip of a visit tile without an action: an optional icon and a text; filled with the primary
// colour when `filled`.
Rectangle {
    id: chip

    property string text
    // A FontAwesome glyph, or "" for none.
    property string icon
    property bool filled: false

    implicitWidth: row.implicitWidth + 2 * Theme.sizes.gap
    implicitHeight: row.implicitHeight + Theme.sizes.gap
    radius: Theme.sizes.filterRadius
    color: filled ? Theme.colors.primary : "transparent"
    border.color: filled ? Theme.colors.primary : Theme.colors.outline

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Text {
            visible: chip.icon !== ""
            text: chip.icon
            font.family: AppEnvironment.iconFamily("FontAwesome")
            font.pixelSize: Theme.sizes.captionText
            color: chip.filled ? Theme.colors.onPrimary : Theme.colors.onSurfaceVariant
            Accessible.ignored: true
        }
        Label {
            objectName: "chipText"
            text: chip.text
            textFormat: Text.PlainText
            font.pixelSize: Theme.sizes.captionText
            color: chip.filled ? Theme.colors.onPrimary : Theme.colors.onSurface
        }
    }
}
