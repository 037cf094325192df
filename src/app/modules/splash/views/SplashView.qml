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
        // Read off the window's thread: the first image read loads every image-format plugin (the PDF one with
        // Qt Pdf among them), which would hold back the first frame.
        asynchronous: true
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
