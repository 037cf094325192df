pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// "Print & Share": the paid visits of the chosen days; the floating "Filter" opens the date range at the end edge.
// A visit's menu opens its medicine slip or payment receipt on the print page.
Page {
    id: page
    objectName: "clinicPrintPage"

    required property ClinicPrintController controller

    ListScreenFrame {
        anchors.fill: parent
        controller: page.controller
        floatingAction: "filter"
        filterEdge: Qt.RightEdge

        pages: [
            MyTab1DisplayArea {
                tab: page.controller.tab1State
                showSearch: false
                delegate: ClinicPrintCell {}
            }
        ]

        filters: [
            DateRangeFilterField { range: page.controller.range }
        ]
    }
}
