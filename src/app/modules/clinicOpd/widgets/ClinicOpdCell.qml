import QtQuick
import Mivora

// One appointment of the OPD list. A tap on a row of today checks the patient in (or takes the check-in back)
// after asking; rows of other days and rows whose patient is with the doctor do not react.
VisitTile {
    id: cell
    objectName: "opdRow_" + (patient ? patient.memberName || "" : "")

    required property int index
    required property string recordId
    required property var patient
    required property string appointTime
    required property string checkIn
    required property string appStatus
    required property string entryType
    required property int checkInNumber
    required property ClinicOpdController controller

    visitPatient: patient
    bookedTime: appointTime
    checkInTime: checkIn
    visitState: appStatus
    visitType: entryType
    token: checkInNumber
    // A JS array of the ids whose check-in is on its way.
    readonly property var busyRows: controller.busyRows
    busy: busyRows.includes(recordId)

    tappable: controller.isTappable(recordId) && !busy

    extraLines: [controller.cabinLine(recordId)]
    onClicked: {
        if (cell.tappable)
            cell.controller.toggleCheckIn(cell.recordId)
    }
}
