pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// Visits per day as bars drawn with plain items: one bar per entry, its day and month below it.
Item {
    id: chart
    objectName: "visitsChart"

    property var bars: []
    property int maxCount: 1

    readonly property real labelHeight: 22
    readonly property real plotHeight: height - labelHeight - 18

    // Grid lines at quarters of the highest bar.
    Repeater {
        model: 5
        Rectangle {
            id: gridLine
            required property int index
            x: 0
            width: chart.width
            height: 1
            y: 18 + chart.plotHeight * gridLine.index / 4
            color: Qt.rgba(0.5, 0.5, 0.5, 0.2)
        }
    }

    Row {
        id: row
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        height: parent.height
        spacing: 15

        Repeater {
            model: chart.bars
            Item {
                id: group
                required property var modelData
                required property int index
                objectName: "visitBar" + group.index
                width: Math.max(20, Math.min(60, (chart.width - 15 * chart.bars.length) / Math.max(1, chart.bars.length)))
                height: row.height
                Accessible.role: Accessible.StaticText
                Accessible.name: group.modelData.label + ": " + group.modelData.count

                Rectangle {
                    id: bar
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: label.top
                    width: 20
                    height: chart.maxCount > 0 ? chart.plotHeight * group.modelData.count / chart.maxCount : 0
                    radius: 3
                    color: Theme.colors.primary
                    Behavior on height { NumberAnimation { duration: 150; easing.type: Easing.Linear } }
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: bar.top
                    anchors.bottomMargin: 2
                    text: group.modelData.count
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Theme.colors.onSurface
                }
                Label {
                    id: label
                    objectName: "visitLabel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    height: chart.labelHeight
                    verticalAlignment: Text.AlignBottom
                    text: group.modelData.label
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.bold: true
                    color: Theme.colors.onSurface
                }
            }
        }
    }
}
