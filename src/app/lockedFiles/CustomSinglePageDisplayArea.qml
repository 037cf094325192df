import QtQuick
import Mivora

// The single-page area over rows grouped by day: `groups` are the rows counted and drawn (the tab's paging),
// 5 logical pixels around the content.
TabDisplayArea {
    objectName: "customSinglePageDisplayArea"
    contentMargin: 5

    // The grouped rows (a list model with `count`), given by the screen.
    property var groups: null
    rowsModel: groups
}
