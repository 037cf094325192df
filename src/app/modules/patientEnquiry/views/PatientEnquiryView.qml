pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// "Patient Enquiry": the new enquiries under their search field (tab 1) and "Medicine Repeat" (tab 2, no rows).
// Enquiries are not added here: a tap on one registers it or deletes it.
Page {
    id: page
    objectName: "patientEnquiryPage"

    required property PatientEnquiryController controller

    ListScreenFrame {
        id: frame
        anchors.fill: parent
        controller: page.controller
        floatingAction: ""

        pages: [
            MyTab1DisplayArea {
                tab: page.controller.tab1State
                showSearch: true
                showFilter: false
                delegate: EnquiryCell {}
            },
            MyTab2DisplayArea {
                tab: page.controller.tab2State
                showSearch: false
                showFilter: false
            }
        ]
    }
}
