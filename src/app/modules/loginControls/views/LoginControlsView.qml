pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// "Login Controls": the staff accounts (tab 1, with the access-level filter in the left drawer) and the
// access levels (tab 2). "Add New" opens the selected tab's add form.
Page {
    id: page
    objectName: "loginControlsPage"

    required property LoginControlsController controller

    ListScreenFrame {
        id: frame
        anchors.fill: parent
        controller: page.controller

        pages: [
            MyTab1DisplayArea {
                tab: page.controller.tab1State
                showSearch: true
                showFilter: true
                filterDrawer: frame.filterDrawer
                delegate: StaffCell {}
            },
            MyTab2DisplayArea {
                tab: page.controller.tab2State
                showSearch: true
                showFilter: false
                delegate: AccessLevelCell {}
            }
        ]

        filters: [
            FilterDropDown {
                name: "filter1AccessLevel"
                label: "Access Level"
                model: page.controller.filterItems
                value: page.controller.selectedAccessLevel
                onChosen: levelId => page.controller.filterHelper(levelId)
            }
        ]
    }
}
