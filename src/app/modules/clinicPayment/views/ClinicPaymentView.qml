pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// "Payments": the checked-out visits waiting for their bill, "topd" visits last; the floating "Filter" opens
// the cabin filter at the end edge. A tap on a visit opens its bill.
Page {
    id: page
    objectName: "clinicPaymentPage"

    required property ClinicPaymentController controller

    ListScreenFrame {
        anchors.fill: parent
        controller: page.controller
        floatingAction: "filter"
        filterEdge: Qt.RightEdge

        pages: [
            MyTab1DisplayArea {
                tab: page.controller.tab1State
                showSearch: false
                delegate: ClinicPaymentCell {}
            }
        ]

        filters: [
            CabinFilterField { filter: page.controller.cabin }
        ]
    }
}
