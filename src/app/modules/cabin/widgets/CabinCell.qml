import QtQuick
import Mivora

// One visit of the cabin queue, read from its own tab's rows. On "Appointments" and "Case Appointments" a tap
// opens the visit for a doctor (other members' taps do nothing); on "Prescribed" it opens the patient's
// profile and the cabin times show.
VisitTile {
    id: cell
    objectName: "cabinRow_" + (patient ? patient.memberName || "" : "")

    // The tab whose rows this cell shows (0, 1 or 2).
    property int tabIndex: 0

    required property int index
    required property string recordId
    required property var patient
    required property string appointTime
    required property string checkIn
    required property string appStatus
    required property string entryType
    required property int checkInNumber
    required property CabinController controller

    visitPatient: patient
    bookedTime: appointTime
    checkInTime: checkIn
    visitState: appStatus
    visitType: entryType
    token: checkInNumber

    readonly property bool prescribed: tabIndex === 2
    tappable: prescribed || controller.canOpenVisit

    extraLines: prescribed ? [controller.cabinTimes(tabIndex, recordId)] : []
    onClicked: {
        if (cell.tappable)
            cell.controller.openRow(cell.tabIndex, cell.recordId)
    }
}
