pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Mivora

// "Medicine & Patient": the medicine values of the type chosen in the left drawer (tab 1) and the patient
// categories (tab 2). "Add New" opens the selected tab's add form.
Page {
    id: page
    objectName: "medicinePatientPage"

    required property MedicinePatientController controller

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
                delegate: MedicineValueCell {}
            },
            MyTab2DisplayArea {
                tab: page.controller.tab2State
                showSearch: true
                showFilter: false
                delegate: PatientCategoryCell {}
            }
        ]

        filters: [
            FilterDropDown {
                name: "filter1MedicineType"
                label: "Value Type"
                model: page.controller.valueTypeItems
                value: page.controller.valueTypeFilter
                onChosen: valueType => page.controller.filterHelper(valueType)
            }
        ]
    }
}
