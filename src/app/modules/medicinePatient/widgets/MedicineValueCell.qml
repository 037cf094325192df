import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// One medicine value: initials, name, abbreviation and its type, and the edit button at the end. Tapping the
// row itself does nothing.
MyCard {
    id: cell
    objectName: "valueRow_" + valueName

    required property int index
    required property string recordId
    required property string valueName
    required property string valueType
    required property string cabinDataAbbreviation
    required property MedicinePatientController controller

    showHeader: false
    width: ListView.view ? ListView.view.width - 8 : implicitWidth

    RowLayout {
        width: parent ? parent.width : 0
        spacing: Theme.sizes.rowPadding

        MyTextAvatar {
            Layout.leftMargin: Theme.sizes.rowPadding
            text: cell.valueName
            shape: "rectangle"
            size: Theme.sizes.avatar
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "valueName"
                Layout.fillWidth: true
                text: cell.valueName
                textFormat: Text.PlainText
                font.bold: true
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Label {
                objectName: "valueAbbreviation"
                Layout.fillWidth: true
                visible: text.length > 0
                text: cell.cabinDataAbbreviation
                textFormat: Text.PlainText
                color: Theme.colors.onSurfaceVariant
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            // Drawn as a flat button, read and skipped as the text it is: it has no action.
            Button {
                objectName: "valueType"
                flat: true
                focusPolicy: Qt.NoFocus
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                padding: 2
                leftPadding: 0
                topInset: 0
                bottomInset: 0
                font.pixelSize: Theme.sizes.smallText
                font.capitalization: Font.MixedCase
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                text: cell.valueType
            }
        }

        ListTrailingIcon {
            Layout.rightMargin: Theme.sizes.gap
            onTapped: cell.controller.prepareInputForm("EDIT", cell.recordId)
        }
    }
}
