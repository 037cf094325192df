import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// One visit whose medicine is to be handed out: the patient as in the payment queue, then the medicine (cabin,
// sachet when prescribed, and always the vial) and the visit's note. A "topd" visit stands on the secondary
// container colour. A tap clears the visit after its confirmation.
ItemDelegate {
    id: cell
    // Has its height when the list places it, and its place among the rows for Tab (by its index).
    Component.onCompleted: SharedControls.rowMade(cell)
    objectName: "pharmacyRow_" + memberName

    required property int index
    required property string recordId
    required property var patient
    required property string entryType
    required property string cabinOut
    required property var cabinMedicine
    required property string cabinPotency
    required property var cabinPosology
    required property string sachitMedicine
    required property string noOfSachit
    required property var sachitPosology
    required property string vialMedicine
    required property var vialRepeat
    required property int vialDays
    required property string appNote
    required property ClinicPharmacyController controller

    readonly property string memberName: patient ? patient.memberName || "" : ""
    readonly property string profileImage: patient ? patient.profileImage || "" : ""
    readonly property bool hasPhoto: profileImage !== "" && profileImage !== "null"
    readonly property string earlierDate: controller.earlierDate(recordId)
    readonly property bool hasSachit: sachitMedicine !== "" && sachitMedicine !== "null"

    function valueName(value) { return value && value.valueName ? value.valueName : "-" }

    width: ListView.view ? ListView.view.width - 8 : implicitWidth
    padding: Theme.sizes.rowPadding
    focusPolicy: Qt.StrongFocus
    Accessible.name: memberName
    onClicked: cell.controller.clearVisit(cell.recordId)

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
                objectName: "pharmacyName"
                Layout.fillWidth: true
                text: cell.memberName
                textFormat: Text.PlainText
                font.bold: true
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
                objectName: "pharmacyPlace"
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
                    objectName: "pharmacyRegNo"
                    icon: "\uf15c" // file-text
                    text: cell.patient ? cell.patient.regNo || "" : ""
                    filled: cell.entryType === "case"
                }
            }
            Label {
                objectName: "pharmacyDate"
                visible: cell.earlierDate !== ""
                Layout.fillWidth: true
                text: cell.earlierDate
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                color: Theme.colors.onSurfaceVariant
            }
            Flow {
                objectName: "pharmacyMedicine"
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: Theme.sizes.gap
                MedicinePill {
                    objectName: "cabinPill"
                    visible: !!cell.cabinMedicine
                    kind: "cabin"
                    first: cell.cabinMedicine ? cell.cabinMedicine.valueName || "" : ""
                    second: cell.cabinPotency
                    third: cell.valueName(cell.cabinPosology)
                    upright: !Responsive.isDesktop
                }
                MedicinePill {
                    objectName: "sachitPill"
                    visible: cell.hasSachit
                    kind: "sachit"
                    first: cell.sachitMedicine
                    second: cell.noOfSachit
                    third: cell.valueName(cell.sachitPosology)
                    upright: !Responsive.isDesktop
                }
                MedicinePill {
                    objectName: "vialPill"
                    kind: "vial"
                    first: cell.vialMedicine
                    second: cell.valueName(cell.vialRepeat)
                    third: String(cell.vialDays)
                }
            }
            Label {
                objectName: "pharmacyNote"
                visible: cell.appNote !== ""
                Layout.preferredWidth: (cell.Window.window ? cell.Window.window.width : cell.width)
                                       * (Responsive.isDesktop ? 0.8 : 0.65)
                Layout.maximumWidth: cell.availableWidth - Theme.sizes.avatar - Theme.sizes.rowPadding
                padding: Theme.sizes.gap
                text: cell.appNote
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                background: Rectangle {
                    radius: Theme.sizes.radius
                    color: Theme.colors.surfaceVariant
                }
            }
        }
    }
}
