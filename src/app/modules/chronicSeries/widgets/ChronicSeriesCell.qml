import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// One chronic series: its name, its range "<from> to <till>" and its state ("Active @ <number>" in green for
// the current series, cyan for a waiting one, grey otherwise). Only a waiting series has the edit button.
// Tapping the row itself does nothing.
MyCard {
    id: cell
    objectName: "seriesRow_" + cell.useSeries

    required property int index
    required property string recordId
    required property string useSeries
    required property int limitFrom
    required property int limitTill
    required property int currentlyAt
    required property string seriesStatus
    required property ChronicSeriesController controller

    readonly property bool current: cell.seriesStatus === "CURRENT"
    readonly property bool waiting: cell.controller.isEditable(cell.seriesStatus)

    showHeader: false
    width: ListView.view ? ListView.view.width - 8 : implicitWidth

    RowLayout {
        width: parent ? parent.width : 0
        spacing: Theme.sizes.rowPadding

        MyTextAvatar {
            Layout.leftMargin: Theme.sizes.rowPadding
            Layout.alignment: Qt.AlignTop
            text: cell.useSeries
            shape: "rectangle"
            size: Theme.sizes.avatar
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "seriesName"
                Layout.fillWidth: true
                text: cell.useSeries
                textFormat: Text.PlainText
                font.bold: true
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Label {
                objectName: "seriesRange"
                Layout.fillWidth: true
                text: cell.limitFrom + " to " + cell.limitTill
                textFormat: Text.PlainText
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
            }
            StatusLabel {
                objectName: "seriesState"
                text: cell.controller.stateText(cell.seriesStatus, cell.currentlyAt)
                fillColor: cell.current ? Theme.colors.success
                                        : cell.waiting ? Theme.colors.info : Theme.colors.surfaceVariant
                textColor: cell.current || cell.waiting ? "white" : Theme.colors.onSurfaceVariant
                border.width: 1
                border.color: cell.current || cell.waiting ? fillColor : Theme.colors.outline
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        ListTrailingIcon {
            Layout.rightMargin: Theme.sizes.gap
            Layout.alignment: Qt.AlignTop
            visible: cell.waiting
            onTapped: cell.controller.prepareInputForm("EDIT", cell.recordId)
        }
    }
}
