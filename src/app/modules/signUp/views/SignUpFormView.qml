import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// Clinic sign-up, last page: the clinic's details.
Page {
    id: page
    objectName: "signUpFormPage"

    required property SignUpFormController controller
    readonly property GlobalController global: AppControllers.global
    readonly property var form: controller ? controller.builderFormKey : null

    function submit() {
        page.forceActiveFocus()
        if (page.global && page.global.buttonState === "idle")
            page.controller.submit()
    }

    background: Rectangle { color: Theme.colors.background }

    AccountColumn {
        anchors.fill: parent

        AccountLogo {}
        Repeater {
            model: page.form ? page.form.fields : []
            delegate: FormFieldView {
                required property var modelData
                Layout.fillWidth: true
                field: modelData
            }
        }
        RmButton {
            objectName: "signUpButton"
            Layout.fillWidth: true
            label: "SIGN UP"
            look: page.global ? page.global.buttonState : "idle"
            onActivated: page.submit()
        }
    }

    footer: AccountFooter {
        leftText: "Already have an account?"
        rightText: "SIGN IN"
        onRightClicked: Navigator.replaceAll("/login")
    }
}
