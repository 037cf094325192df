import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// One earlier visit of the patient: its type and day at the left; the visit details, the medicines as pills,
// the note and the rubrics at the right; how long ago and the attending doctor on the upper edge.
Pane {
    id: cell
    objectName: "historyRow_" + index

    required property int index
    required property string recordId
    required property PrescriptionController controller

    readonly property var card: controller.historyCard(recordId)

    background: RaisedBackground { color: cell.Material.backgroundColor; elevation: 1 }
    padding: Theme.sizes.gap

    ColumnLayout {
        width: parent.width
        spacing: Theme.sizes.gap

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "historyDaysAgo"
                text: cell.card.daysAgo || ""
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.captionText
                font.bold: true
                color: Theme.colors.onSecondaryContainer
                leftPadding: 6
                rightPadding: 6
                background: Rectangle { color: Theme.colors.secondaryContainer; radius: 4 }
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "historyDoctor"
                text: cell.card.doctor || ""
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.captionText
                color: Theme.colors.onSurfaceVariant
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.sizes.margin

            Rectangle {
                Layout.preferredWidth: 76
                Layout.preferredHeight: 76
                Layout.alignment: Qt.AlignTop
                radius: Theme.sizes.radius
                color: Theme.colors.primary
                Column {
                    anchors.centerIn: parent
                    AppointmentStatus {
                        anchors.horizontalCenter: parent.horizontalCenter
                        entryType: cell.card.entryType || ""
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: cell.card.day || ""
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.sizes.headingText
                        font.bold: true
                        color: Theme.colors.onPrimary
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: cell.card.monthYear || ""
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.sizes.captionText
                        color: Theme.colors.onPrimary
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Label {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: cell.card.visitDetails || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: Theme.sizes.gap
                    MedicinePill {
                        visible: cell.card.hasCabin === true
                        kind: "cabin"
                        first: cell.card.cabinMedicine || ""
                        second: cell.card.cabinPotency || ""
                        third: cell.card.cabinPosology || ""
                    }
                    MedicinePill {
                        visible: cell.card.hasSachit === true
                        kind: "sachit"
                        first: cell.card.sachitMedicine || ""
                        second: cell.card.noOfSachit || ""
                        third: cell.card.sachitPosology || ""
                    }
                    MedicinePill {
                        kind: "vial"
                        first: cell.card.vialMedicine || ""
                        second: cell.card.vialRepeat || ""
                        third: cell.card.vialDays || ""
                    }
                }
                Label {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: cell.card.appNote || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.colors.onSurfaceVariant
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 4
                    Repeater {
                        model: cell.card.rubrics || []
                        delegate: Label {
                            required property string modelData
                            text: modelData
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.sizes.smallText
                            leftPadding: 8
                            rightPadding: 8
                            topPadding: 2
                            bottomPadding: 2
                            background: Rectangle {
                                radius: height / 2
                                color: "transparent"
                                border.width: 1
                                border.color: Theme.colors.outline
                            }
                        }
                    }
                }
            }
        }
    }
}
