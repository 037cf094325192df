pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// One checked-out visit of the profile's patient: how long ago and "Print" on the upper edge, the kind and day
// at the left, the details, medicines, note and rubrics at the right; the doctor and "Modify" under a line.
Pane {
    id: cell
    // Has its height when the list places it.
    Component.onCompleted: SharedControls.rowMade(cell)
    objectName: "visitRow_" + index

    required property int index
    required property string recordId
    required property MemberProfileController controller

    readonly property var card: controller.visitCard(recordId)
    readonly property bool mobile: !Responsive.isDesktop
    readonly property real textWidth: (ListView.view ? ListView.view.width : 600) * (Responsive.isDesktop ? 0.8 : 0.65)

    width: ListView.view ? ListView.view.width - 8 : implicitWidth
    background: RaisedBackground { color: cell.Material.backgroundColor; elevation: 1 }
    padding: Theme.sizes.gap

    ColumnLayout {
        width: parent.width
        spacing: Theme.sizes.gap

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "visitDaysAgo"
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
            Button {
                id: printButton
                objectName: "printVisit_" + cell.index
                flat: true
                text: "Print"
                Accessible.name: "Print"
                contentItem: Row {
                    spacing: 6
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\ue8ad" // material "print"
                        font.family: AppEnvironment.iconFamily("MaterialIcons")
                        font.pixelSize: Theme.sizes.icon
                        color: Theme.colors.primary
                        Accessible.ignored: true
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: printButton.text
                        color: Theme.colors.primary
                    }
                }
                onClicked: cell.controller.printVisit(cell.recordId)
                FocusRing { shown: printButton.visualFocus; inset: 2 }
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
                        objectName: "visitDay"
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
                    Layout.maximumWidth: cell.textWidth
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
                        upright: cell.mobile
                        first: cell.card.cabinMedicine || ""
                        second: cell.card.cabinPotency || ""
                        third: cell.card.cabinPosology || ""
                    }
                    MedicinePill {
                        visible: cell.card.hasSachit === true
                        kind: "sachit"
                        upright: cell.mobile
                        first: cell.card.sachitMedicine || ""
                        second: cell.card.noOfSachit || ""
                        third: cell.card.sachitPosology || ""
                    }
                    MedicinePill {
                        objectName: "vialPill"
                        kind: "vial"
                        first: cell.card.vialMedicine || ""
                        second: cell.card.vialRepeat || ""
                        third: cell.card.vialDays || ""
                    }
                }
                Label {
                    Layout.maximumWidth: cell.textWidth
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: cell.card.appNote || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.colors.onSurfaceVariant
                }
                Flow {
                    Layout.maximumWidth: cell.textWidth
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

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.colors.outlineVariant
        }

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "visitDoctor"
                Layout.fillWidth: true
                text: cell.card.doctor || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
            }
            Button {
                id: modifyButton
                objectName: "modifyVisit_" + cell.index
                flat: true
                text: "Modify  \u2192"
                Accessible.name: "Modify"
                onClicked: cell.controller.modifyVisit(cell.recordId)
                FocusRing { shown: modifyButton.visualFocus; inset: 2 }
            }
        }
    }
}
