import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The "Patients Visited" panel around the visits chart.
Rectangle {
    id: panel
    objectName: "visitsPanel"

    property var bars: []
    property int maxCount: 0

    implicitHeight: 400
    radius: 10
    color: Theme.colors.secondaryContainer

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        Label {
            text: "Patients Visited"
            textFormat: Text.PlainText
            font.pixelSize: 18
            font.bold: true
            color: Theme.colors.onSecondaryContainer
        }
        BarChartUsers {
            visible: panel.bars.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            bars: panel.bars
            maxCount: panel.maxCount
        }
        Item { visible: panel.bars.length === 0; Layout.fillHeight: true }
    }
}
