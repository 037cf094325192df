pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// The reports of one day: a tile titled with the day that opens to the day's reports, each with its thumbnail,
// remarks and edit button. A tap on a report asks for its image zoomed.
Pane {
    id: cell
    // Has its height when the list places it.
    Component.onCompleted: SharedControls.rowMade(cell)
    objectName: "reportGroup_" + index

    required property int index
    required property string mediaDate
    required property RecordRows mediaList
    property MemberMedicalInfoController controller
    property bool expanded: false

    signal zoomRequested(string source)

    width: ListView.view ? ListView.view.width - 8 : implicitWidth
    background: RaisedBackground { color: cell.Material.backgroundColor; elevation: 1 }
    padding: 0

    ColumnLayout {
        width: parent.width
        spacing: 0

        ItemDelegate {
            id: tile
            objectName: "reportGroupTitle_" + cell.index
            Layout.fillWidth: true
            text: cell.mediaDate
            font.bold: true
            focusPolicy: Qt.StrongFocus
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
                objectName: "reportRow_" + cell.index + "_" + index

                required property int index
                required property string recordId
                required property string profileImage
                required property string remarks

                readonly property string address: MediaUploads.mediaPath("documents", profileImage)

                Layout.fillWidth: true
                Layout.leftMargin: Theme.sizes.margin
                Layout.rightMargin: Theme.sizes.margin
                spacing: Theme.sizes.margin

                MyThumbnail {
                    size: 40
                    source: row.address
                    TapHandler { onTapped: cell.zoomRequested(row.address) }
                }
                Button {
                    id: viewButton
                    objectName: "viewReport_" + cell.index + "_" + row.index
                    Layout.fillWidth: true
                    flat: true
                    text: row.remarks
                    Accessible.name: row.remarks.length > 0 ? row.remarks : "Report " + (row.index + 1)
                    contentItem: Label {
                        text: viewButton.text
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: cell.zoomRequested(row.address)
                    FocusRing { shown: viewButton.visualFocus; inset: 2 }
                }
                ListTrailingIcon {
                    objectName: "editReport_" + cell.index + "_" + row.index
                    onTapped: if (cell.controller) cell.controller.prepareInputForm("EDIT", row.recordId)
                }
            }
        }
    }
}
