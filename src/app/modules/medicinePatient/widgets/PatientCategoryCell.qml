import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// One patient category: initials, name, and the full-day and half-day limits with their hours; the edit button
// at the end. Tapping the row itself does nothing.
MyCard {
    id: cell
    objectName: "categoryRow_" + categoryName

    required property int index
    required property string recordId
    required property string categoryName
    required property int fullDayLimit
    required property string fullDayStart
    required property string fullDayEnd
    required property int halfDayLimit
    required property string halfDayStart
    required property string halfDayEnd
    required property MedicinePatientController controller

    showHeader: false
    width: ListView.view ? ListView.view.width - 8 : implicitWidth

    RowLayout {
        width: parent ? parent.width : 0
        spacing: Theme.sizes.rowPadding

        MyTextAvatar {
            Layout.leftMargin: Theme.sizes.rowPadding
            text: cell.categoryName
            shape: "rectangle"
            size: Theme.sizes.avatar
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "categoryName"
                Layout.fillWidth: true
                text: cell.categoryName
                textFormat: Text.PlainText
                font.bold: true
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Label {
                objectName: "categoryFullDay"
                Layout.fillWidth: true
                text: "Full : " + cell.fullDayLimit + " Patients | " + cell.fullDayStart + " to " + cell.fullDayEnd
                textFormat: Text.PlainText
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
            }
            Label {
                objectName: "categoryHalfDay"
                Layout.fillWidth: true
                text: "Half : " + cell.halfDayLimit + " Patients | " + cell.halfDayStart + " to " + cell.halfDayEnd
                textFormat: Text.PlainText
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
            }
        }

        ListTrailingIcon {
            Layout.rightMargin: Theme.sizes.gap
            onTapped: cell.controller.prepareInputForm("EDIT", cell.recordId)
        }
    }
}
