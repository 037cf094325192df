import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivora

// The empty picture slot: an outlined button that starts the upload.
FocusScope {
    id: area
    objectName: "uploadImageArea"

    signal tapped()

    implicitWidth: 316
    implicitHeight: 96

    Button {
        objectName: "uploadImageButton"
        id: uploadButton
        focus: true
        FocusRing { shown: uploadButton.visualFocus }
        anchors.centerIn: parent
        width: 300
        height: 80
        flat: true
        text: "\ue439"
        font.family: AppEnvironment.iconFamily("MaterialIcons")
        font.pixelSize: 32
        Material.foreground: Theme.colors.primary
        Accessible.name: "Upload Image"
        background: Rectangle {
            radius: 4
            color: "transparent"
            border.width: 1
            border.color: Theme.colors.outline
        }
        onClicked: area.tapped()
    }
}
