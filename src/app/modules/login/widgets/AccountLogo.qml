import QtQuick
import QtQuick.Layouts
import Mivora

// The logo of the current theme, centred: 180 units high where the page has the room, down to 72 where not.
Image {
    objectName: "accountLogo"
    source: AccountAssets.logo
    fillMode: Image.PreserveAspectFit
    // Decoded at the size shown, not kept at full size.
    sourceSize.width: Math.ceil(Layout.preferredWidth * Screen.devicePixelRatio)
    sourceSize.height: Math.ceil(Layout.preferredHeight * Screen.devicePixelRatio)
    Layout.alignment: Qt.AlignHCenter
    Layout.preferredWidth: 180
    Layout.preferredHeight: 180
    // Shrinks on a low window, so that the form below it shows whole.
    Layout.fillHeight: true
    Layout.minimumHeight: 72
    Layout.maximumHeight: 180
    Accessible.name: "Mivora"
    Accessible.role: Accessible.Graphic
}
