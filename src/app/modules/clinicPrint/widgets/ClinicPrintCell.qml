import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// One paid visit: the patient as in the queues, the visit's date when it is not today, and the "Options" menu
// whose "Medicine Slip" and "Payment Receipt" open the print page; a tick marks a document already printed.
ItemDelegate {
    id: cell
    // Has its height when the list places it, and its place among the rows for Tab (by its index).
    Component.onCompleted: SharedControls.rowMade(cell)
    objectName: "printRow_" + memberName

    required property int index
    required property string recordId
    required property var patient
    required property string entryType
    required property string cabinOut
    required property bool isMedicinePrinted
    required property bool isPaymentPrinted
    required property ClinicPrintController controller

    readonly property string memberName: patient ? patient.memberName || "" : ""
    readonly property string profileImage: patient ? patient.profileImage || "" : ""
    readonly property bool hasPhoto: profileImage !== "" && profileImage !== "null"
    readonly property string otherDay: controller.otherDay(recordId)

    width: ListView.view ? ListView.view.width - 8 : implicitWidth
    padding: Theme.sizes.rowPadding
    focusPolicy: Qt.StrongFocus
    Accessible.name: memberName
    onClicked: menu.openFrom(cell.Window.activeFocusItem)

    FocusRing { shown: cell.visualFocus; inset: 0 }

    background: Rectangle {
        radius: Theme.sizes.radius
        color: cell.entryType === "topd" ? Theme.colors.secondaryContainer : Theme.colors.surface
        border.width: 1
        border.color: Theme.colors.outlineVariant
    }

    contentItem: RowLayout {
        spacing: Theme.sizes.rowPadding

        Item {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: Theme.sizes.avatar
            Layout.preferredHeight: Theme.sizes.avatar
            MyThumbnail {
                visible: cell.hasPhoto
                source: cell.hasPhoto ? MediaUploads.mediaPath("profilePicture", cell.profileImage) : ""
                size: Theme.sizes.avatar
            }
            MyTextAvatar {
                visible: !cell.hasPhoto
                text: cell.memberName
                shape: "rectangle"
                size: Theme.sizes.avatar
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "printName"
                Layout.fillWidth: true
                text: cell.memberName
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: Theme.sizes.titleText
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: cell.patient ? (cell.patient.memberFavourOf || "") + " " + (cell.patient.memberFavourName || "")
                                   : ""
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
            }
            Label {
                objectName: "printPlace"
                Layout.fillWidth: true
                text: (cell.patient ? cell.patient.memberTehsil || "" : "") + " | " + cell.cabinOut
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
            }
            Flow {
                Layout.fillWidth: true
                spacing: Theme.sizes.gap
                VisitChip {
                    text: cell.patient ? cell.patient.memberDistrict || "" : ""
                }
                VisitChip {
                    objectName: "printRegNo"
                    icon: "\uf15c" // file-text
                    text: cell.patient ? cell.patient.regNo || "" : ""
                    filled: cell.entryType === "case"
                }
            }
            Label {
                objectName: "printDate"
                visible: cell.otherDay !== ""
                Layout.fillWidth: true
                text: cell.otherDay
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                color: Theme.colors.onSurfaceVariant
            }
        }

        ToolButton {
            objectName: "printOptions"
            Layout.alignment: Qt.AlignVCenter
            text: "\ue5d4" // material "more_vert"
            font.family: AppEnvironment.iconFamily("MaterialIcons")
            font.pixelSize: Theme.sizes.icon
            Accessible.name: "Options"
            ToolTip.visible: hovered
            ToolTip.text: "Options"
            onClicked: menu.openFrom(cell.Window.activeFocusItem)
        }
    }

    RowMenu {
        id: menu
        objectName: "printMenu"
        x: cell.width - width
        y: cell.height

        RowMenuItem {
            objectName: "printMedicineSlip"
            text: "Medicine Slip"
            tinted: true
            glyph: "\ue873" // material "description"
            mark: "\ue5ca" // material "check"
            markShown: cell.isMedicinePrinted
            markName: "Printed"
            onTriggered: cell.controller.openPrint(cell.recordId, "medicineSlip")
        }
        RowMenuItem {
            objectName: "printPaymentReceipt"
            text: "Payment Receipt"
            tinted: true
            glyph: "\ue8b0" // material "receipt"
            mark: "\ue5ca" // material "check"
            markShown: cell.isPaymentPrinted
            markName: "Printed"
            onTriggered: cell.controller.openPrint(cell.recordId, "paymentSlip")
        }
    }
}
