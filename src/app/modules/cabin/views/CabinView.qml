pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// "Cabin": today's checked-in appointments, case appointments and prescribed visits, each tab with its own
// rows; the floating "Filter" opens the cabin filter at the end edge.
Page {
    id: page
    objectName: "cabinPage"

    required property CabinController controller

    ListScreenFrame {
        id: frame
        anchors.fill: parent
        controller: page.controller
        floatingAction: "filter"
        filterEdge: Qt.RightEdge

        pages: [
            MyTab1DisplayArea {
                tab: page.controller.tab1State
                showSearch: false
                delegate: CabinCell { tabIndex: 0 }
            },
            MyTab2DisplayArea {
                tab: page.controller.tab2State
                showSearch: false
                delegate: CabinCell { tabIndex: 1 }
            },
            MyTab3DisplayArea {
                tab: page.controller.tab3State
                delegate: CabinCell { tabIndex: 2 }
            }
        ]

        filters: [
            CabinFilterField { filter: page.controller.cabin }
        ]
    }
}
