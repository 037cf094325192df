import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// One figure card: the value and an icon in a filled circle, the title below.
Rectangle {
    id: card

    property var info: ({})

    objectName: "figureCard_" + (info.title || "")
    implicitHeight: 100
    radius: 10
    color: Theme.colors.secondaryContainer
    Accessible.role: Accessible.StaticText
    Accessible.name: (info.title || "") + ": " + (info.value || "")

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 14
        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "figureValue"
                Layout.fillWidth: true
                text: card.info.value || ""
                textFormat: Text.PlainText
                font.pixelSize: 26
                font.bold: true
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 12
                color: Theme.colors.onSecondaryContainer
            }
            Rectangle {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                radius: 22
                color: Theme.colors.primary
                Text {
                    anchors.centerIn: parent
                    text: card.info.glyph || ""
                    font.family: AppEnvironment.iconFamily(card.info.family || "")
                    font.pixelSize: 22
                    color: Theme.colors.onPrimary
                }
            }
        }
        Label {
            Layout.fillWidth: true
            text: card.info.title || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.colors.onSecondaryContainer
        }
    }
}
