import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// Password recovery, first page: the clinic's master contact and the member's own contact.
Page {
    id: page
    objectName: "forgetInitPage"

    required property ForgetInitController controller
    readonly property GlobalController global: AppControllers.global
    readonly property var form: controller ? controller.builderFormKey : null

    function submit() {
        page.forceActiveFocus()
        if (page.global && page.global.buttonState === "idle")
            page.controller.submit()
    }

    background: Rectangle { color: Theme.colors.background }

    header: PrimaryToolBar {
        Label {
            anchors.centerIn: parent
            text: "Reset Password"
            textFormat: Text.PlainText
            font.pixelSize: 20
        }
    }

    AccountColumn {
        anchors.fill: parent

        AccountLogo {}
        MasterContactField {
            Layout.fillWidth: true
            controller: page.controller
        }
        AccountTextField {
            Layout.fillWidth: true
            field: page.form ? page.form.fields[0] : null
            onSubmitted: page.submit()
        }
        RmButton {
            objectName: "sendOtp"
            Layout.fillWidth: true
            label: "Send OTP"
            look: page.global ? page.global.buttonState : "idle"
            onActivated: page.submit()
        }
    }
}
