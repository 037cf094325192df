import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// One ledger entry: its type on the upper left (green for a credit, red otherwise) and, for a credit, "Print"
// on the upper right; the day at the left, the amount, the method (or the entry's kind) and the remarks in the
// middle, the type mark at the right; the time it was made and "Modify" under a line.
Pane {
    id: cell
    // Has its height when the list places it.
    Component.onCompleted: SharedControls.rowMade(cell)
    objectName: "ledgerRow_" + index

    required property int index
    required property string recordId
    required property string transType
    required property string transDescription
    required property MemberAccountsController controller

    readonly property var card: controller.entryCard(recordId)
    readonly property bool credit: transType === "Credit"
    readonly property color tone: credit ? Theme.colors.success : Theme.colors.danger

    width: ListView.view ? ListView.view.width - 8 : implicitWidth
    background: RaisedBackground { color: cell.Material.backgroundColor; elevation: 1 }
    padding: Theme.sizes.gap

    ColumnLayout {
        width: parent.width
        spacing: Theme.sizes.gap

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "ledgerType"
                text: cell.transType
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.captionText
                font.bold: true
                color: "white"
                leftPadding: 6
                rightPadding: 6
                background: Rectangle { color: cell.tone; radius: 4 }
            }
            Item { Layout.fillWidth: true; implicitHeight: printButton.implicitHeight }
            Button {
                id: printButton
                objectName: "printEntry_" + cell.index
                visible: cell.credit
                flat: true
                text: "Print"
                Accessible.name: "Print"
                onClicked: cell.controller.printEntry(cell.recordId)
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
                Layout.maximumWidth: cell.width / 2
                spacing: 2
                Label {
                    objectName: "ledgerAmount"
                    text: cell.card.amount || ""
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.sizes.titleText
                    font.bold: true
                }
                Label {
                    objectName: "ledgerMethod"
                    visible: text.length > 0
                    text: cell.card.method || ""
                    textFormat: Text.PlainText
                    color: Theme.colors.onSurfaceVariant
                }
                Label {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: cell.transDescription
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                radius: 20
                color: cell.tone
                Label {
                    anchors.centerIn: parent
                    // material "arrow_downward" for money received, "arrow_upward" for money owed
                    text: cell.credit ? "\ue5db" : "\ue5d8"
                    font.family: AppEnvironment.iconFamily("MaterialIcons")
                    font.pixelSize: 24
                    color: "white"
                    Accessible.ignored: true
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
                Layout.fillWidth: true
                text: cell.card.time || ""
                textFormat: Text.PlainText
                color: Theme.colors.onSurfaceVariant
            }
            Button {
                id: modifyButton
                objectName: "modifyEntry_" + cell.index
                flat: true
                text: "Modify  \u2192"
                Accessible.name: "Modify"
                onClicked: cell.controller.prepareInputForm("EDIT", cell.recordId)
                FocusRing { shown: modifyButton.visualFocus; inset: 2 }
            }
        }
    }
}
