import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// A raised card with an optional header (icon and bold title over a divider) and its cells on the grid.
Pane {
    id: card

    property bool showHeader: true
    property string title
    // A glyph of `iconFamily` (material icons unless told).
    property string icon
    property string iconFamily: AppEnvironment.iconFamily("MaterialIcons")
    default property alias cells: grid.data
    readonly property color headerColor: Theme.colors.onSecondaryContainer !== undefined
                                         ? Theme.colors.onSecondaryContainer : Theme.colors.onSecondary

    background: RaisedBackground { color: card.Material.backgroundColor; elevation: 2 }
    topPadding: 10
    bottomPadding: 10
    leftPadding: 0
    rightPadding: 0

    // A row of a list has its height when the list places it, and its place among the rows for Tab.
    Component.onCompleted: {
        if (card.ListView.view)
            SharedControls.rowMade(card)
    }

    ColumnLayout {
        width: parent.width
        spacing: 0

        RowLayout {
            visible: card.showHeader
            spacing: 8
            Layout.leftMargin: 10
            Layout.fillWidth: true

            Text {
                objectName: "cardIcon"
                text: card.icon
                font.family: card.iconFamily
                font.pixelSize: 18
                color: card.headerColor
                visible: text.length > 0
                Accessible.ignored: true
            }
            Label {
                objectName: "cardTitle"
                text: card.title
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: 15
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                elide: Text.ElideNone
                maximumLineCount: 1
                color: card.headerColor
                Layout.fillWidth: true
            }
        }
        Rectangle {
            visible: card.showHeader
            height: 1
            color: Theme.colors.outlineVariant
            Layout.fillWidth: true
            Layout.topMargin: 4
        }
        WrapGrid {
            id: grid
            Layout.fillWidth: true
        }
    }
}
