pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// "Clinic OPD": the chosen days' appointments that have not left the cabin, with the search row and the filter
// drawer (date range and cabin) at the end edge. A tap on a row of today checks the patient in.
Page {
    id: page
    objectName: "clinicOpdPage"

    required property ClinicOpdController controller

    ListScreenFrame {
        id: frame
        anchors.fill: parent
        controller: page.controller
        floatingAction: ""
        filterEdge: Qt.RightEdge

        pages: [
            MyTab1DisplayArea {
                tab: page.controller.tab1State
                showSearch: true
                showFilter: true
                filterDrawer: frame.filterDrawer
                delegate: ClinicOpdCell {}
            }
        ]

        filters: [
            DateRangeFilterField { range: page.controller.range },
            CabinFilterField { filter: page.controller.cabin }
        ]
    }
}
