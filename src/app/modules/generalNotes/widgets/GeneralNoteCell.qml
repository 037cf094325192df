import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// One note: the day of its last change in a badge, its title on one line, at most three lines of its text and
// the edit button at the end. Tapping the row itself does nothing.
MyCard {
    id: cell
    objectName: "noteRow_" + cell.noteTitle

    required property int index
    required property string recordId
    required property string noteTitle
    required property string noteBody
    required property date updatedAt
    required property GeneralNotesController controller

    showHeader: false
    width: ListView.view ? ListView.view.width - 8 : implicitWidth

    RowLayout {
        width: parent ? parent.width : 0
        spacing: Theme.sizes.rowPadding

        Rectangle {
            objectName: "noteDateBadge"
            Layout.leftMargin: Theme.sizes.rowPadding
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: Math.max(Theme.sizes.avatar + 16, badgeColumn.implicitWidth + 8)
            Layout.preferredHeight: badgeColumn.implicitHeight + 8
            radius: Theme.sizes.radius
            color: Theme.colors.primary

            Column {
                id: badgeColumn
                anchors.centerIn: parent
                Text {
                    objectName: "noteBadgeDay"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: cell.controller.badgeDay(cell.updatedAt)
                    textFormat: Text.PlainText
                    font.bold: true
                    color: Theme.colors.onPrimary
                }
                Text {
                    objectName: "noteBadgeMonthYear"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: cell.controller.badgeMonthYear(cell.updatedAt)
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.sizes.smallText
                    color: Theme.colors.onPrimary
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 0
            Label {
                objectName: "noteTitle"
                Layout.fillWidth: true
                text: cell.noteTitle
                textFormat: Text.PlainText
                font.bold: true
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Label {
                objectName: "noteBody"
                Layout.fillWidth: true
                visible: text !== ""
                text: cell.noteBody
                textFormat: Text.PlainText
                color: Theme.colors.onSurfaceVariant
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }

        ListTrailingIcon {
            Layout.rightMargin: Theme.sizes.gap
            Layout.alignment: Qt.AlignTop
            onTapped: cell.controller.prepareInputForm("EDIT", cell.recordId)
        }
    }
}
