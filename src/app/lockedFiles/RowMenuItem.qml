import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// An entry of a `RowMenu`: an optional icon, its label and an optional mark at its end, drawn in the primary
// colour when `tinted`. The highlighted entry is filled with the primary colour and drawn in its ink.
MenuItem {
    id: entry

    property string glyph
    // A glyph at the entry's end (a tick, say) while `markShown`, read out as `markName`.
    property string mark
    property bool markShown: false
    property string markName
    property bool shown: true
    property bool tinted: false

    readonly property color ink: entry.highlighted ? Theme.colors.onPrimary
                                                   : (entry.tinted ? Theme.colors.primary : Theme.colors.onSurface)

    visible: shown
    height: shown ? Math.max(48, implicitHeight) : 0
    Accessible.name: text

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 48
        color: entry.highlighted ? Theme.colors.primary : "transparent"
    }
    contentItem: RowLayout {
        spacing: Theme.sizes.gap
        Label {
            visible: entry.glyph !== ""
            text: entry.glyph
            font.family: AppEnvironment.iconFamily("MaterialIcons")
            font.pixelSize: Theme.sizes.icon
            color: entry.ink
            Accessible.ignored: true
        }
        Label {
            Layout.fillWidth: true
            text: entry.text
            textFormat: Text.PlainText
            color: entry.ink
        }
        Label {
            objectName: "rowMenuMark"
            visible: entry.markShown
            text: entry.mark
            font.family: AppEnvironment.iconFamily("MaterialIcons")
            font.pixelSize: Theme.sizes.icon
            color: entry.ink
            Accessible.name: entry.markName
        }
    }
}
