import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivora

// The uploaded picture, 200 wide and centred, zoomable on a tap, with a remove button over its top-left corner.
Item {
    id: area
    objectName: "uploadedImageArea"

    property string folder
    property string fileName
    readonly property string address: MediaUploads.mediaPath(folder, fileName)

    signal removeRequested()

    implicitWidth: 200
    implicitHeight: 200

    ZoomImage {
        id: zoom
        anchors.horizontalCenter: parent.horizontalCenter
        width: 200
        height: 200
        source: area.address
        cache: false
    }
    ToolButton {
        objectName: "removeImageButton"
        x: zoom.x - 8
        y: -8
        text: "\ue5c9"
        font.family: AppEnvironment.iconFamily("MaterialIcons")
        font.pixelSize: 24
        Material.foreground: Theme.colors.danger
        Accessible.name: "Remove Image"
        onClicked: area.removeRequested()
    }
}
