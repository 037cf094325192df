import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// One payment method: initials, name, remarks, and the edit button at the end. Tapping the row itself does
// nothing.
MyCard {
    id: cell
    objectName: "methodRow_" + cell.methodName

    required property int index
    required property string recordId
    required property string methodName
    required property string remarks
    required property PackPaymentsController controller

    showHeader: false
    width: ListView.view ? ListView.view.width - 8 : implicitWidth

    Component.onCompleted: cell.controller.cellBuilt()

    RowLayout {
        width: parent ? parent.width : 0
        spacing: Theme.sizes.rowPadding

        MyTextAvatar {
            Layout.leftMargin: Theme.sizes.rowPadding
            text: cell.methodName
            shape: "rectangle"
            size: Theme.sizes.avatar
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "methodName"
                Layout.fillWidth: true
                text: cell.methodName
                textFormat: Text.PlainText
                font.bold: true
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Label {
                objectName: "methodRemarks"
                Layout.fillWidth: true
                text: cell.remarks
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
            }
        }

        ListTrailingIcon {
            Layout.rightMargin: Theme.sizes.rowPadding
            onTapped: cell.controller.prepareInputForm("EDIT", cell.recordId)
        }
    }
}
