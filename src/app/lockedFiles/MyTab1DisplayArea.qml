import QtQuick
import Mivora

// The list area of tab 1: search row when showSearch, filter button when showSearch and showFilter (a tap
// runs filterTap, else opens the screen's left drawer); the loader row only while the search text is empty.
TabDisplayArea {
    objectName: "tab1DisplayArea"
    tabNumber: 1
    loaderNeedsEmptySearch: true
    filterDrawer: "left"
}
