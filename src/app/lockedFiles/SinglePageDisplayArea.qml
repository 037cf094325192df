import QtQuick
import Mivora

// The list area of a page without tab bar: tab 1, no search row, 5 logical pixels around the content.
TabDisplayArea {
    objectName: "singlePageDisplayArea"
    tabNumber: 1
    contentMargin: 5
}
