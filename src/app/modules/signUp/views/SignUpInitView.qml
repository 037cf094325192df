import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// Clinic sign-up, first page: the master contact that receives the one-time code.
Page {
    id: page
    objectName: "signUpInitPage"

    required property SignUpInitController controller
    readonly property GlobalController global: AppControllers.global

    background: Rectangle { color: Theme.colors.background }

    AccountColumn {
        anchors.fill: parent

        AccountLogo {}
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "New Account"
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 25
            color: Theme.colors.primary
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Welcome to Mivora Family"
            textFormat: Text.PlainText
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            font.pixelSize: 16
            color: Theme.colors.onBackground
        }
        MasterContactField {
            Layout.fillWidth: true
            label: "Register Master Contact"
            controller: page.controller
        }
        RmButton {
            objectName: "sendOtp"
            Layout.fillWidth: true
            label: "Send OTP"
            look: page.global ? page.global.buttonState : "idle"
            onActivated: page.controller.saveFormData()
        }
    }

    footer: AccountFooter {
        leftText: "Already have an account?"
        rightText: "SIGN IN"
        onRightClicked: Navigator.back()
    }
}
