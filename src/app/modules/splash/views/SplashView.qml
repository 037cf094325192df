import QtQuick
import QtQuick.Controls
import Mivora

// The first page of every run: the logo, and "Powered By" at the foot. The controller's wait moves on.
Page {
    id: page
    objectName: "splashPage"

    required property SplashController controller

    background: Rectangle { color: Theme.colors.background }

    Image {
        objectName: "splashLogo"
        anchors.centerIn: parent
        width: Math.min(260, parent.width * 0.5)
        height: width
        source: AccountAssets.logo
        // Decoded at the size shown, not kept at full size.
        sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectFit
        // Read on the window's thread: read on Qt Quick's image thread, the image-format plugins it loaded there
        // kept the Windows program from ending after its window was closed (two closes in three under Wine).
        Accessible.name: "MIVORA"
        Accessible.role: Accessible.Graphic
    }

    footer: Rectangle {
        height: 50
        color: Theme.colors.secondaryContainer

        Column {
            anchors.centerIn: parent
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Powered By"
                textFormat: Text.PlainText
                color: Theme.colors.onSecondaryContainer
            }
            Label {
                objectName: "splashPoweredBy"
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.controller ? page.controller.poweredBy : ""
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: 16
                color: Theme.colors.onSecondaryContainer
            }
        }
    }
}
