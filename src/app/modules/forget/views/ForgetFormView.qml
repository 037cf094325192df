import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// Password recovery, last page: the new password twice; one eye shows or hides both.
Page {
    id: page
    objectName: "forgetFormPage"

    required property ForgetFormController controller
    readonly property GlobalController global: AppControllers.global
    readonly property var form: controller ? controller.builderFormKey : null
    readonly property bool hidden: controller ? controller.isPasswordHidden : true

    function submit() {
        page.forceActiveFocus()
        if (page.global && page.global.buttonState === "idle")
            page.controller.submit()
    }

    background: Rectangle { color: Theme.colors.background }

    AccountColumn {
        anchors.fill: parent

        AccountLogo {}
        AccountTextField {
            Layout.fillWidth: true
            field: page.form ? page.form.fields[0] : null
            password: true
            hidden: page.hidden
            onToggleHidden: page.controller.isPasswordHidden = !page.hidden
            onSubmitted: nextItemInFocusChain().forceActiveFocus()
        }
        AccountTextField {
            Layout.fillWidth: true
            field: page.form ? page.form.fields[1] : null
            password: true
            hidden: page.hidden
            onToggleHidden: page.controller.isPasswordHidden = !page.hidden
            onSubmitted: page.submit()
        }
        RmButton {
            objectName: "setNewPassword"
            Layout.fillWidth: true
            label: "Set New Password"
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
