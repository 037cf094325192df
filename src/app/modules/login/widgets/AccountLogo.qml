import QtQuick
import QtQuick.Layouts
import Mivora

// The logo of the current theme, centred.
Image {
    objectName: "accountLogo"
    source: AccountAssets.logo
    fillMode: Image.PreserveAspectFit
    sourceSize.width: 512
    sourceSize.height: 512
    Layout.alignment: Qt.AlignHCenter
    Layout.preferredWidth: 180
    Layout.preferredHeight: 180
    Accessible.name: "Mivora"
    Accessible.role: Accessible.Graphic
}
