import QtQuick
import QtQuick.Controls
import Mivora

// The menu of a list row's actions (`RowMenuItem`s). Opened from the keyboard (its opener showing keyboard
// focus), it starts on its first entry shown, highlighted. It is drawn on the surface with an outline, so that the
// highlight of `RowMenuItem` keeps its contrast in both themes.
Menu {
    id: menu

    property bool byKeys: false
    // The row or button that opened the menu: a page an entry opens gives the keyboard back to it.
    property Item opener: null

    // Opens the menu for `opener`, the row or button that asked.
    function openFrom(opener: var) {
        menu.byKeys = !!opener && opener.visualFocus === true
        menu.opener = opener
        menu.open()
    }
    onOpened: {
        if (!menu.byKeys)
            return
        // The first entry shown: an entry may be hidden for the row.
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (entry && entry.visible && entry.enabled) {
                menu.currentIndex = i
                return
            }
        }
    }
    onClosed: menu.byKeys = false

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 48
        radius: 4
        color: Theme.colors.surface
        border.width: 1
        border.color: Theme.colors.outline
    }
}
