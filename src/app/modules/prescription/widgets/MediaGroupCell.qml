pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// The reports of one day: a tile titled with the day that opens to the day's images, each with its thumbnail,
// remarks and a delete button. A tap on an image asks for it zoomed.
Pane {
    id: cell
    objectName: "mediaGroup_" + index

    required property int index
    required property string mediaDate
    required property RecordRows mediaList
    // The list the media belong to (2 before, 3 after) and the page's controller.
    property int list: 2
    property PrescriptionController controller
    property bool expanded: false

    signal zoomRequested(string source)

    background: RaisedBackground { color: cell.Material.backgroundColor; elevation: 1 }
    padding: 0

    ColumnLayout {
        width: parent.width
        spacing: 0

        ItemDelegate {
            id: tile
            objectName: "mediaGroupTitle_" + cell.index
            Layout.fillWidth: true
            text: cell.mediaDate
            font.bold: true
            Accessible.name: cell.mediaDate
            onClicked: cell.expanded = !cell.expanded
            FocusRing { shown: tile.visualFocus; inset: 2 }
            Label {
                anchors.right: parent.right
                anchors.rightMargin: Theme.sizes.margin
                anchors.verticalCenter: parent.verticalCenter
                text: cell.expanded ? "\ue5ce" : "\ue5cf"
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                font.pixelSize: 22
                Accessible.ignored: true
            }
        }
        Repeater {
            model: cell.expanded ? cell.mediaList : null
            delegate: RowLayout {
                id: row
                objectName: "mediaRow_" + cell.index + "_" + index

                required property int index
                required property string recordId
                required property string profileImage
                required property string remarks

                readonly property string address: MediaUploads.mediaPath("documents", profileImage)

                Layout.fillWidth: true
                Layout.leftMargin: Theme.sizes.margin
                spacing: Theme.sizes.margin

                MyThumbnail {
                    size: 40
                    source: row.address
                    TapHandler { onTapped: cell.zoomRequested(row.address) }
                }
                Button {
                    id: viewButton
                    objectName: "viewMedia_" + cell.index + "_" + row.index
                    Layout.fillWidth: true
                    flat: true
                    text: row.remarks
                    Accessible.name: row.remarks.length > 0 ? row.remarks : "Report " + (row.index + 1)
                    onClicked: cell.zoomRequested(row.address)
                    FocusRing { shown: viewButton.visualFocus; inset: 2 }
                }
                ToolButton {
                    id: deleteButton
                    objectName: "deleteMedia_" + cell.index + "_" + row.index
                    text: "\ue872"
                    font.family: AppEnvironment.iconFamily("MaterialIcons")
                    font.pixelSize: 20
                    Material.foreground: Theme.colors.error
                    Accessible.name: "Delete Media"
                    ToolTip.visible: hovered
                    ToolTip.text: "Delete Media"
                    onClicked: if (cell.controller) cell.controller.deleteMedia(cell.list, row.recordId)
                    FocusRing { shown: deleteButton.visualFocus }
                }
            }
        }
    }
}
