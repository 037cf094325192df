import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// One day of the clinic calendar: its day type in a badge (orange for a half day, red for a day off), the date
// and its weekday. A tap opens the day's form.
ItemDelegate {
    id: cell
    objectName: "calendarRow_" + cell.entryDate

    required property int index
    required property string recordId
    required property string entryDate
    required property string entryStatus
    required property PackPaymentsController controller

    readonly property color badgeColor: cell.entryStatus === "HALF" ? Theme.colors.warning
                                        : cell.entryStatus === "OFF" ? Theme.colors.danger : Theme.colors.info
    readonly property color badgeInk: cell.entryStatus === "HALF" ? "black" : "white"
    readonly property string dayText: cell.controller ? cell.controller.dayForUser(cell.entryDate) : cell.entryDate
    readonly property string weekdayText: cell.controller ? cell.controller.weekdayForUser(cell.entryDate) : ""

    width: ListView.view ? ListView.view.width - 8 : implicitWidth
    padding: Theme.sizes.rowPadding
    focusPolicy: Qt.StrongFocus
    Accessible.name: cell.dayText + ", " + cell.weekdayText + ", " + cell.entryStatus

    Component.onCompleted: {
        // Has its height when the list places it, and its place among the rows for Tab.
        SharedControls.rowMade(cell)
        cell.controller.cellBuilt()
    }
    onClicked: cell.controller.prepareInputForm("EDIT", cell.recordId)

    background: Rectangle {
        radius: Theme.sizes.radius
        color: Theme.colors.surface
        border.width: cell.visualFocus ? 2 : 1
        border.color: cell.visualFocus ? Theme.colors.focusRing : Theme.colors.outlineVariant
    }

    contentItem: RowLayout {
        spacing: Theme.sizes.rowPadding

        Rectangle {
            objectName: "dayBadge"
            Layout.preferredWidth: Theme.sizes.avatar + 16
            Layout.preferredHeight: Theme.sizes.avatar * 0.6
            radius: Theme.sizes.radius
            color: cell.badgeColor
            Text {
                objectName: "dayBadgeText"
                anchors.centerIn: parent
                text: cell.entryStatus
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: Theme.sizes.smallText
                color: cell.badgeInk
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "dayDate"
                Layout.fillWidth: true
                text: cell.dayText
                textFormat: Text.PlainText
                font.bold: true
                elide: Text.ElideRight
            }
            Label {
                objectName: "dayWeekday"
                Layout.fillWidth: true
                text: cell.weekdayText
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
            }
        }
    }
}
