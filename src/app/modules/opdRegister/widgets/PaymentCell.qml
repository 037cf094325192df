import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// One payment of the OPD register: its day in a box, the patient, the amount (a tap opens the payment form),
// the source and the remarks. A payment of a T-OPD visit is highlighted; a missing patient or method shows "-".
MyCard {
    id: cell
    objectName: "paymentRow_" + index

    required property int index
    required property string recordId
    required property double transAmount
    required property string transDescription
    required property string transSource
    required property string entryType
    // The patient ("regNo", "memberName", ...), or nothing when the record is gone.
    required property var memberId
    required property OpdRegisterController controller

    readonly property bool topd: entryType === "topd"
    readonly property var day: controller ? controller.dayParts(index) : ["", "", ""]

    function patientText(key: string): string {
        if (!cell.memberId)
            return "-"
        const value = cell.memberId[key]
        return value === undefined || value === null ? "" : String(value)
    }

    showHeader: false
    width: ListView.view ? ListView.view.width - 8 : implicitWidth
    Material.background: topd ? Theme.colors.secondaryContainer : Theme.colors.surface

    RowLayout {
        width: parent ? parent.width : 0
        spacing: Theme.sizes.rowPadding

        Rectangle {
            objectName: "paymentDay"
            Layout.leftMargin: Theme.sizes.rowPadding
            Layout.alignment: Qt.AlignTop
            implicitWidth: 60
            implicitHeight: 50
            radius: Theme.sizes.radius
            color: Theme.colors.primary
            Column {
                anchors.centerIn: parent
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: cell.day[0]
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pixelSize: Theme.sizes.titleText
                    color: Theme.colors.onPrimary
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: cell.day[1] + " - " + cell.day[2]
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.sizes.captionText
                    color: Theme.colors.onPrimary
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.rightMargin: Theme.sizes.rowPadding
            spacing: 2
            Label {
                objectName: "paymentPatient"
                Layout.fillWidth: true
                text: cell.patientText("memberName")
                textFormat: Text.PlainText
                font.bold: true
                elide: Text.ElideRight
            }
            Label {
                objectName: "paymentFavour"
                Layout.fillWidth: true
                visible: cell.memberId !== null && cell.memberId !== undefined
                text: cell.patientText("memberFavourOf") + " " + cell.patientText("memberFavourName")
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
            }
            RowLayout {
                spacing: Theme.sizes.gap
                Label {
                    objectName: "paymentPlace"
                    text: cell.patientText("memberTehsil") + " | "
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.sizes.smallText
                    color: Theme.colors.onSurfaceVariant
                }
                Text {
                    text: "\uf0f6" // font awesome "file-text-o"
                    font.family: AppEnvironment.iconFamily("FontAwesome")
                    font.pixelSize: Theme.sizes.smallText
                    color: Theme.colors.onSurfaceVariant
                    Accessible.ignored: true
                }
                Label {
                    objectName: "paymentRegNo"
                    text: cell.patientText("regNo")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.sizes.smallText
                    color: Theme.colors.onSurfaceVariant
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.sizes.gap
                Button {
                    id: amountButton
                    objectName: "paymentAmount"
                    flat: true
                    text: cell.controller ? cell.controller.amountText(cell.transAmount) : ""
                    Accessible.name: "Edit Payment " + text
                    ToolTip.visible: hovered
                    ToolTip.text: "Edit Data"
                    background: Rectangle {
                        implicitHeight: 32
                        radius: Theme.sizes.radius
                        color: amountButton.visualFocus ? Theme.colors.primaryContainer : "transparent"
                        border.width: 1
                        border.color: Theme.colors.outline
                    }
                    onClicked: cell.controller.prepareInputForm("EDIT", cell.recordId)
                }
                StatusLabel {
                    objectName: "paymentSource"
                    Layout.alignment: Qt.AlignVCenter
                    text: cell.transSource
                    fillColor: "transparent"
                    textColor: Theme.colors.onSurface
                    border.width: 1
                    border.color: Theme.colors.outline
                    implicitHeight: 28
                }
                Item { Layout.fillWidth: true }
            }
            Label {
                objectName: "paymentRemarks"
                Layout.fillWidth: true
                visible: cell.transDescription.length > 0
                text: cell.transDescription
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                wrapMode: Text.Wrap
            }
        }
    }
}
