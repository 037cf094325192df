import QtQuick
import Mivora

// The list area of tab 3: no search row, no filter button.
TabDisplayArea {
    objectName: "tab3DisplayArea"
}
