import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// The sign-in page: master contact, user contact and password; Enter in a field of the form signs in.
Page {
    id: page
    objectName: "loginPage"

    required property LoginController controller
    readonly property GlobalController global: AppControllers.global
    readonly property var form: controller ? controller.builderFormKey : null

    function submit() {
        page.forceActiveFocus()
        if (page.global && page.global.buttonState === "idle")
            page.controller.signIn()
    }

    // The keyboard starts in the first empty field: the master contact, the user contact, then the password.
    // Unless the person has put the keyboard in a field already (a click while the page came in).
    function focusFirstEmpty() {
        const inputs = [master.input, user.input, password.input]
        if (master.input.activeFocus || user.input.activeFocus || password.input.activeFocus)
            return
        for (let i = 0; i < inputs.length; ++i) {
            if (inputs[i].text.length === 0) {
                inputs[i].forceActiveFocus()
                return
            }
        }
        password.input.forceActiveFocus()
    }

    StackView.onActivated: page.focusFirstEmpty()
    Component.onCompleted: if (page.StackView.view === null) page.focusFirstEmpty()

    background: Rectangle { color: Theme.colors.background }

    AccountColumn {
        anchors.fill: parent

        AccountLogo {}

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "WELCOME"
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 25
            color: Theme.colors.primary
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Hello Member! Please sign-in to your account"
            textFormat: Text.PlainText
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            font.pixelSize: 16
            color: Theme.colors.onBackground
        }

        MasterContactField {
            id: master
            Layout.fillWidth: true
            Layout.topMargin: 8
            controller: page.controller
        }

        AccountTextField {
            id: user
            Layout.fillWidth: true
            field: page.form ? page.form.fields[0] : null
            onSubmitted: page.submit()
        }
        AccountTextField {
            id: password
            Layout.fillWidth: true
            field: page.form ? page.form.fields[1] : null
            password: true
            hidden: page.controller ? page.controller.isPasswordHidden : true
            onToggleHidden: page.controller.isPasswordHidden = !page.controller.isPasswordHidden
            onSubmitted: page.submit()
        }
        Button {
            id: forgotButton
            objectName: "forgotPassword"
            FocusRing { shown: forgotButton.visualFocus; inset: 2 }
            Layout.alignment: Qt.AlignRight
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.colors.primary
            text: "Forgot Password?"
            onClicked: page.controller.forgotPassword()
        }

        RmButton {
            objectName: "signInButton"
            Layout.fillWidth: true
            label: "Sign In"
            look: page.global ? page.global.buttonState : "idle"
            onActivated: page.submit()
        }
    }

    footer: AccountFooter {
        leftText: "Let's Try Demo!"
        leftIsButton: true
        rightText: "Register Your Clinic?"
        onLeftClicked: page.controller.demoCredentials()
        onRightClicked: page.controller.registerClinic()
    }
}
