import QtQuick
import Mivora

// The list area of a page without tab bar: its one tab, no search row, 5 logical pixels around the content.
TabDisplayArea {
    objectName: "singlePageDisplayArea"
    contentMargin: 5
}
