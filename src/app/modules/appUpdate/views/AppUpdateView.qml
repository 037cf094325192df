import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// Stands in for the application when the server requires a newer version; no way back.
Page {
    id: page
    objectName: "appUpdatePage"

    required property AppUpdateController controller

    background: Rectangle { color: Theme.colors.background }

    AccountColumn {
        anchors.fill: parent

        AccountLogo {}
        MenuSeparator { Layout.fillWidth: true }
        Label {
            objectName: "requiredVersion"
            Layout.alignment: Qt.AlignHCenter
            text: "V" + (page.controller ? page.controller.requiredVersion : "")
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 20
            color: Theme.colors.primary
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "To use this app, download the latest version"
            textFormat: Text.PlainText
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            font.pixelSize: 16
            color: Theme.colors.onBackground
        }
        PrimaryButton {
            objectName: "updateNow"
            Layout.fillWidth: true
            text: "Update Now"
            font.capitalization: Font.MixedCase
            onClicked: page.controller.openDownload()
        }
    }

    footer: AccountFooter {
        leftText: "Current Version"
        rightText: page.controller ? page.controller.currentVersion : ""
    }
}
