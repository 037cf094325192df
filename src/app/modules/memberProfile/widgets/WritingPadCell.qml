import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// One writing-pad image of the patient: its thumbnail, its day and remarks, and a delete button. A tap on
// the row asks for the image zoomed.
ItemDelegate {
    id: cell
    // Has its height when the list places it.
    Component.onCompleted: SharedControls.rowMade(cell)
    objectName: "writingPadRow_" + index

    required property int index
    required property string recordId
    required property string profileImage
    required property string remarks
    required property MemberTimelineController controller

    readonly property string address: MediaUploads.mediaPath("documents", profileImage)
    readonly property string dayText: controller.mediaDayText(recordId)

    signal zoomRequested(string source)

    width: ListView.view ? ListView.view.width - 8 : implicitWidth
    padding: Theme.sizes.rowPadding
    focusPolicy: Qt.StrongFocus
    Accessible.name: cell.dayText
    onClicked: cell.zoomRequested(cell.address)

    background: Rectangle {
        radius: Theme.sizes.radius
        color: cell.down ? Theme.colors.surfaceVariant : Theme.colors.surface
        border.width: cell.visualFocus ? 2 : 1
        border.color: cell.visualFocus ? Theme.colors.focusRing : Theme.colors.outlineVariant
    }

    implicitHeight: row.implicitHeight + topPadding + bottomPadding
    contentItem: Item {}

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: cell.padding
        spacing: Theme.sizes.margin
        MyThumbnail {
            size: 40
            source: cell.address
        }
        Column {
            Layout.fillWidth: true
            Label {
                objectName: "writingPadDay"
                width: parent.width
                text: cell.dayText
                textFormat: Text.PlainText
                font.bold: true
            }
            Label {
                width: parent.width
                visible: text.length > 0
                text: cell.remarks
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
            }
        }
        ToolButton {
            id: deleteButton
            objectName: "deleteWritingPad_" + cell.index
            text: "\ue872" // material "delete"
            font.family: AppEnvironment.iconFamily("MaterialIcons")
            font.pixelSize: 20
            Material.foreground: Theme.colors.danger
            Accessible.name: "Delete Media"
            ToolTip.visible: hovered
            ToolTip.text: "Delete Media"
            onClicked: cell.controller.deleteMedia(cell.recordId)
            FocusRing { shown: deleteButton.visualFocus }
        }
    }
}
