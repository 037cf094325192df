import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// The password-change sheet: one labelled, masked field copied into the global controller as it is typed,
// emptied whenever the sheet opens or closes. Its message comes with the first edit, not on opening.
BottomSheet {
    id: sheet
    objectName: "changePasswordSheet"

    readonly property GlobalController global: AppControllers.global
    readonly property string passwordError: passwordField.text.length === 0 ? "This is Required"
                                            : passwordField.text.length < 6 ? "Minimum 6 Characters Required" : ""
    // The field has been typed in since the sheet opened.
    property bool edited: false

    // A password too short is refused by the banner; the keyboard goes back to the field, its message showing.
    function update() {
        if (sheet.passwordError.length > 0) {
            sheet.edited = true
            passwordField.forceActiveFocus(Qt.TabFocusReason)
        }
        sheet.global.changePassword()
    }

    background: Rectangle {
        color: Theme.colors.primaryContainer
        radius: 16
    }

    onAboutToShow: {
        passwordField.text = ""
        sheet.edited = false
        sheet.global.newPassword = ""
        passwordField.forceActiveFocus()
    }
    // However it closes (Cancel, a success, Escape, a tap outside), the typed password goes with it.
    onClosed: {
        passwordField.text = ""
        sheet.global.newPassword = ""
    }

    ColumnLayout {
        width: parent ? parent.width : 0
        spacing: 12

        Label {
            text: "Change Password"
            textFormat: Text.PlainText
            font.pixelSize: 22
            color: Theme.colors.onPrimaryContainer
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.colors.outline
        }
        Label {
            objectName: "resetPasswordLabel"
            text: "New Password"
            textFormat: Text.PlainText
            color: Theme.colors.onPrimaryContainer
            Accessible.ignored: true
        }
        TextField {
            id: passwordField
            background: FieldUnderline { field: passwordField }
            objectName: "resetPasswordNew"
            placeholderTextColor: Theme.colors.onSurfaceVariant
            Layout.fillWidth: true
            placeholderText: "******"
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
            Accessible.name: "New Password"
            onTextEdited: {
                sheet.edited = true
                sheet.global.newPassword = text
            }
            Keys.onReturnPressed: sheet.update()
        }
        Label {
            objectName: "resetPasswordError"
            text: sheet.edited ? sheet.passwordError : ""
            textFormat: Text.PlainText
            color: Theme.colors.error
            visible: text.length > 0
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 12
            Button {
                objectName: "changePasswordCancel"
                text: "Cancel"
                Material.background: Theme.colors.danger
                Material.foreground: "white"
                onClicked: sheet.close()
            }
            PrimaryButton {
                objectName: "changePasswordUpdate"
                text: "Update"
                onClicked: sheet.update()
            }
        }
    }

    Connections {
        target: sheet.global
        function onPasswordUpdated() { sheet.close() }
    }
}
