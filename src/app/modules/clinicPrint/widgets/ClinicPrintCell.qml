import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// One paid visit: the patient as in the queues, the visit's date when it is not today, and the "Options" menu
// whose "Medicine Slip" and "Payment Receipt" open the print page; a tick marks a document already printed.
ItemDelegate {
    id: cell
    objectName: "printRow_" + memberName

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
    onClicked: menu.openFromFocus()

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
            onClicked: menu.openFromFocus()
        }
    }

    Menu {
        id: menu
        objectName: "printMenu"
        x: cell.width - width
        y: cell.height

        // Opened from the keyboard (the row or its button showing keyboard focus), the menu starts on its first
        // entry, highlighted.
        property bool byKeys: false
        function showsKeyboardFocus(item: var): bool { return !!item && item.visualFocus === true }
        function openFromFocus() {
            menu.byKeys = menu.showsKeyboardFocus(cell.Window.activeFocusItem)
            menu.open()
        }
        onOpened: if (menu.byKeys) menu.currentIndex = 0

        MenuEntry {
            objectName: "printMedicineSlip"
            text: "Medicine Slip"
            glyph: "\ue873" // material "description"
            printed: cell.isMedicinePrinted
            onTriggered: cell.controller.openPrint(cell.recordId, "medicineSlip")
        }
        MenuEntry {
            objectName: "printPaymentReceipt"
            text: "Payment Receipt"
            glyph: "\ue8b0" // material "receipt"
            printed: cell.isPaymentPrinted
            onTriggered: cell.controller.openPrint(cell.recordId, "paymentSlip")
        }
    }

    // A menu entry 48 high: its icon and label in the primary colour, a tick when its document was printed.
    component MenuEntry: MenuItem {
        id: entry
        property string glyph
        property bool printed

        height: 48
        Accessible.name: text
        contentItem: RowLayout {
            spacing: Theme.sizes.gap
            Label {
                text: entry.glyph
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                font.pixelSize: Theme.sizes.icon
                color: Theme.colors.primary
                Accessible.ignored: true
            }
            Label {
                Layout.fillWidth: true
                text: entry.text
                textFormat: Text.PlainText
                color: Theme.colors.primary
            }
            Label {
                objectName: "printedTick"
                visible: entry.printed
                text: "\ue5ca" // material "check"
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                font.pixelSize: Theme.sizes.icon
                color: Theme.colors.primary
                Accessible.name: "Printed"
            }
        }
    }
}
