import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// One visit waiting for its bill: the patient's photo or initials, name, relation, tehsil with the cabin's
// closing time, the district and file-number chips (filled for a case visit) and, for a visit of an earlier
// day, its date. A "topd" visit stands on the secondary container colour. A tap opens the bill.
ItemDelegate {
    id: cell
    // Has its height when the list places it, and its place among the rows for Tab (by its index).
    Component.onCompleted: SharedControls.rowMade(cell)
    objectName: "paymentRow_" + memberName

    required property int index
    required property string recordId
    required property var patient
    required property string entryType
    required property string cabinOut
    required property ClinicPaymentController controller

    readonly property string memberName: patient ? patient.memberName || "" : ""
    readonly property string profileImage: patient ? patient.profileImage || "" : ""
    readonly property bool hasPhoto: profileImage !== "" && profileImage !== "null"
    readonly property string earlierDate: controller.earlierDate(recordId)

    width: ListView.view ? ListView.view.width - 8 : implicitWidth
    padding: Theme.sizes.rowPadding
    focusPolicy: Qt.StrongFocus
    Accessible.name: memberName
    onClicked: cell.controller.prepareInputForm("EDIT", cell.recordId)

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
                objectName: "paymentName"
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
                objectName: "paymentPlace"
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
                    objectName: "paymentRegNo"
                    icon: "\uf15c" // file-text
                    text: cell.patient ? cell.patient.regNo || "" : ""
                    filled: cell.entryType === "case"
                }
            }
            Label {
                objectName: "paymentDate"
                visible: cell.earlierDate !== ""
                Layout.fillWidth: true
                text: cell.earlierDate
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.smallText
                color: Theme.colors.onSurfaceVariant
            }
        }
    }
}
