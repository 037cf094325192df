import QtQuick
import Mivora

// The list area of tab 1: search row when showSearch, filter button when showSearch and showFilter (a tap
// opens `filterDrawer`, the screen's left drawer, or runs the screen's own `filterTapped`); the loader row only
// while the search text is empty.
TabDisplayArea {
    objectName: "tab1DisplayArea"
    loaderNeedsEmptySearch: true
}
