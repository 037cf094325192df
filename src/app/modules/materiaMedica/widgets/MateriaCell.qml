import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// One cabin medicine with its description (at most three lines), and the edit button at the end. Tapping the
// row itself does nothing.
MyCard {
    id: cell
    objectName: "materiaRow_" + valueName

    required property int index
    required property string recordId
    required property string valueName
    required property string materiaRemarks
    required property MateriaMedicaController controller

    showHeader: false
    width: ListView.view ? ListView.view.width - 8 : implicitWidth

    RowLayout {
        width: parent ? parent.width : 0
        spacing: Theme.sizes.rowPadding

        MyTextAvatar {
            Layout.leftMargin: Theme.sizes.rowPadding
            Layout.alignment: Qt.AlignTop
            text: cell.valueName
            shape: "rectangle"
            size: Theme.sizes.avatar
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "materiaName"
                Layout.fillWidth: true
                text: cell.valueName
                textFormat: Text.PlainText
                font.bold: true
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Label {
                objectName: "materiaRemarks"
                Layout.fillWidth: true
                text: cell.materiaRemarks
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
