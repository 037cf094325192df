import QtQuick
import Mivora

// "Edit Prescription": the prescription page over a checked-out visit, filled from the stored visit. The line
// under the photo names the visit's day; the earlier visits are not listed.
PrescriptionView {
    id: editPage
    objectName: "editPrescriptionPage"

    readonly property EditPrescriptionController editController: editPage.controller as EditPrescriptionController

    listsVisits: false
    copiesPatientInfo: false
    fitsChips: true
    entryText: editPage.controller.entryType + " Prescription | "
               + (editPage.editController ? editPage.editController.visitDateText : "")
}
