import QtQuick
import Mivora

// The list area of tab 2: search row when showSearch, filter button when showSearch and showFilter (a tap
// opens `filterDrawer`, the screen's right drawer); the loader row only while the search text is empty.
TabDisplayArea {
    objectName: "tab2DisplayArea"
    loaderNeedsEmptySearch: true
}
