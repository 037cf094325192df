import QtQuick
import Mivora

// The single-page area over rows grouped by day: the controller's `mediaGroups` are the rows counted and drawn
// (tab 1 paging), 5 logical pixels around the content.
TabDisplayArea {
    objectName: "customSinglePageDisplayArea"
    tabNumber: 1
    contentMargin: 5
    rowsModel: controller && controller.mediaGroups !== undefined ? controller.mediaGroups : null
}
