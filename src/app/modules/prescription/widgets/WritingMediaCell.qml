import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// One image of the writing pad: its day and a delete button on the upper edge, the image across the card.
// A tap on the image asks for it zoomed.
Pane {
    id: cell
    objectName: "writingRow_" + index

    required property int index
    required property string recordId
    required property string profileImage
    required property PrescriptionController controller

    readonly property string address: MediaUploads.mediaPath("documents", profileImage)

    signal zoomRequested(string source)

    background: RaisedBackground { color: cell.Material.backgroundColor; elevation: 1 }
    padding: Theme.sizes.gap

    ColumnLayout {
        width: parent.width
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "writingDate"
                text: cell.controller.mediaDayText(1, cell.recordId)
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.captionText
                font.bold: true
                color: Theme.colors.onSecondaryContainer
                leftPadding: 6
                rightPadding: 6
                background: Rectangle { color: Theme.colors.secondaryContainer; radius: 4 }
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                id: deleteButton
                objectName: "deleteWriting_" + cell.index
                text: "\ue872"
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                font.pixelSize: 20
                Material.foreground: Theme.colors.error
                Accessible.name: "Delete Media"
                ToolTip.visible: hovered
                ToolTip.text: "Delete Media"
                onClicked: cell.controller.deleteMedia(1, cell.recordId)
                FocusRing { shown: deleteButton.visualFocus }
            }
        }
        Image {
            objectName: "writingImage"
            Layout.fillWidth: true
            Layout.preferredHeight: sourceSize.width > 0 ? width * sourceSize.height / sourceSize.width : 120
            source: cell.address
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            Accessible.role: Accessible.Graphic
            Accessible.name: "Writing"
            TapHandler { onTapped: cell.zoomRequested(cell.address) }
        }
    }
}
