import QtQuick
import Mivora

// The cabin drop-down of a filter drawer: "All" and the doctors, showing the screen's cabin filter; a choice
// goes to the screen's controller through the filter.
FilterDropDown {
    id: field

    property CabinFilter filter
    readonly property GlobalController globalController: AppControllers.global

    name: "filter1Cabin"
    label: "Cabin"
    model: globalController ? globalController.doctorFilterItems : []
    value: filter ? filter.cabinFilter : ""
    onChosen: choice => {
        if (field.filter)
            field.filter.choose(choice)
    }
}
