import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The 6-digit code page; the phone verification behind it runs only in the mobile apps.
Page {
    id: page
    objectName: "forgetOtpPage"

    required property ForgetOtpController controller
    readonly property GlobalController global: AppControllers.global

    background: Rectangle { color: Theme.colors.background }

    AccountColumn {
        anchors.fill: parent

        AccountLogo {}
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Verify account"
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 25
            color: Theme.colors.primary
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Please fill verification code that have been sent to your mobile phone"
            textFormat: Text.PlainText
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            font.pixelSize: 16
            color: Theme.colors.onBackground
        }
        OtpCodeField { controller: page.controller }
        RmButton {
            objectName: "otpContinue"
            Layout.fillWidth: true
            label: "CONTINUE"
            look: page.global ? page.global.buttonState : "idle"
            onActivated: page.controller.saveFormData()
        }
    }

    footer: AccountFooter {
        leftText: "Already have an account?"
        rightText: "SIGN IN"
        onRightClicked: Navigator.replaceAll("/login")
    }
}
