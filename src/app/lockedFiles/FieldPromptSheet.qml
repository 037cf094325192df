import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// The sheet of a field's end button that asks for a whole number ("Manual Age"): "Update" hands the digits to
// the field, which closes the sheet when it used them.
BottomSheet {
    id: sheet
    objectName: "fieldPromptSheet"

    required property FormField field

    title: sheet.field.promptTitle

    function update() {
        if (number.text.length > 0 && sheet.field.answerPrompt(number.text))
            sheet.close()
    }

    onAboutToShow: {
        number.text = ""
        number.edited = false
        number.forceActiveFocus()
    }

    ColumnLayout {
        width: parent ? parent.width : 0
        spacing: 12

        TextField {
            id: number
            background: FieldUnderline { field: number }
            objectName: "fieldPromptNumber"
            property bool edited: false
            Layout.fillWidth: true
            placeholderText: sheet.field.actionName
            placeholderTextColor: Theme.colors.onSurfaceVariant
            inputMethodHints: Qt.ImhDigitsOnly
            validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
            Accessible.name: sheet.field.actionName
            onTextEdited: edited = true
            Keys.onReturnPressed: sheet.update()
            Keys.onEnterPressed: sheet.update()
        }
        Label {
            objectName: "fieldPromptError"
            text: number.edited && number.text.length === 0 ? "Invalid Number" : ""
            textFormat: Text.PlainText
            color: Theme.colors.error
            visible: text.length > 0
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 12
            Button {
                objectName: "fieldPromptCancel"
                text: "Cancel"
                onClicked: sheet.close()
            }
            PrimaryButton {
                objectName: "fieldPromptUpdate"
                text: "Update"
                onClicked: sheet.update()
            }
        }
    }
}
