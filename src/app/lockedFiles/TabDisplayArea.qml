import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The common drawing rule of the list display areas, for one tab of a list controller: the offline view
// (also when the tab's last load failed with no rows to show: "Loading Failed" with the banner's text when a
// reply came, under the search row, which stays), the placeholder list while the first page loads, or the search row over the rows (the row builder as the
// list's delegate, the loader row as its footer) or over the empty view. Scrolling within 100 logical pixels
// of the end asks for the next page once per load.
Item {
    id: area

    property TabState tab
    property bool showSearch: false
    property bool showFilter: false
    // The filter button's glyph and font family (material "filter_list").
    property string filterIcon: "\ue152"
    property string filterIconFamily: "MaterialIcons"
    // The drawer that a tap on the filter button opens; a screen with its own filter action leaves it unset
    // and handles `filterTapped`.
    property Drawer filterDrawer: null
    // The loader row shows only while the search text is empty (areas with a search field).
    property bool loaderNeedsEmptySearch: false
    property real contentMargin: 0
    // The frame the area stands in, if any.
    readonly property ListScreenFrame frame: {
        for (let up = area.parent; up; up = up.parent) {
            const found = up as ListScreenFrame
            if (found)
                return found
        }
        return null
    }
    // What the frame's round button keeps clear: the search row and the rows end this far left of the area's
    // right edge, so that no row's control lies under the button wherever the list is scrolled, and the list
    // ends with as much room below its last row, which scrolls up clear of the button's height.
    property real buttonRoom: frame ? frame.buttonRoom : 0
    // The row builder: a delegate with required properties named as the record's fields, and `index`.
    property Component delegate: defaultDelegate
    // The rows shown; the tab's rows unless an area counts others (grouped rows, say).
    property var rowsModel: tab ? tab.rows : null
    // The search row shown above the rows while `showSearch`; an area may give its own.
    property Item searchRow: defaultSearchRow

    signal filterTapped()

    readonly property string n: tab ? String(tab.index + 1) : "1"
    readonly property GlobalController globalController: AppControllers.global
    readonly property bool offline: globalController !== null && globalController.isConnected === 0
    readonly property bool isLoading: tab ? tab.isLoading : false
    readonly property bool failed: tab ? tab.failed : false
    readonly property int usePage: tab ? tab.usePage : 1
    readonly property bool moreData: tab ? tab.moreData : false
    readonly property string searchText: tab ? tab.searchText : ""
    readonly property int rowCount: rowsModel ? rowsModel.count : 0
    readonly property bool showRows: isLoading || rowCount > 0
    // Not after a failed load: its spinner would turn for nothing; scrolling to the end again asks again.
    readonly property bool showLoaderRow: moreData && !(failed && !isLoading)
                                          && (!loaderNeedsEmptySearch || searchText === "")
    readonly property string mode: offline || (failed && !isLoading && rowCount === 0)
                                   ? "offline" : usePage === 1 && isLoading ? "placeholder" : "list"
    // A load that failed (a refused search, say) keeps the search row over its failure view, so the search can be
    // corrected there; only a computer that is offline shows the offline view alone.
    readonly property bool searchOverFailure: mode === "offline" && !offline && showSearch && searchRow !== null

    function reset(reason: string) {
        if (tab)
            tab.reset(reason)
    }
    function setSearchText(text: string) {
        if (tab)
            tab.searchText = text
    }
    function openFilter() {
        filterTapped()
        if (filterDrawer)
            filterDrawer.open()
    }

    // Its picture plays only while it shows.
    LoadFailureView {
        objectName: "offlineView"
        anchors.fill: parent
        anchors.margins: area.contentMargin
        anchors.topMargin: area.contentMargin + (area.searchOverFailure ? searchSlot.height : 0)
        visible: area.mode === "offline"
        connectionFailed: area.offline || !area.tab || area.tab.connectionFailed
        failureText: area.tab ? area.tab.failureText : ""
    }

    Loader {
        anchors.fill: parent
        anchors.margins: area.contentMargin
        anchors.rightMargin: area.contentMargin + area.buttonRoom
        active: area.mode === "placeholder"
        sourceComponent: ListSkeleton {}
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: area.contentMargin
        anchors.rightMargin: area.contentMargin + area.buttonRoom
        spacing: 0
        visible: area.mode === "list" || area.searchOverFailure

        Item {
            id: searchSlot
            Layout.fillWidth: true
            visible: area.showSearch && area.searchRow !== null
            implicitHeight: visible ? area.searchRow.implicitHeight + 2 * Theme.sizes.gap : 0
        }

        ListView {
            id: list
            objectName: "rowsTab" + area.n
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: area.showRows
            clip: true
            model: area.rowsModel
            delegate: area.delegate
            footer: area.showRows && area.showLoaderRow ? loaderRow : null
            topMargin: 4
            bottomMargin: Math.max(4, area.buttonRoom)
            leftMargin: 4
            rightMargin: 4
            boundsBehavior: Flickable.DragAndOvershootBounds
            flickableDirection: Flickable.VerticalFlick

            // The next-page trigger: ready, or waiting until a load has ended.
            property bool ready: true
            readonly property real remaining: originY + contentHeight + bottomMargin - height - contentY

            // Only scrolling by the user counts: a list laid out afresh (after a search or going online)
            // changes its position too.
            function check() {
                if (!ready || !moving || area.isLoading || area.rowCount === 0)
                    return
                if (remaining <= 100) {
                    ready = false
                    if (area.moreData)
                        area.tab.fetch("scroll")
                }
            }
            onContentYChanged: check()

            // Home and End reach the first and the last row, Page Up and Page Down a screenful of rows before or
            // after the one with the focus (its first Tab stop). End loads the pages after the last one shown and
            // moves on to the last row as they come, while the focus stays in the list.
            property bool toEnd: false
            function goOnToEnd() {
                if (!list.toEnd || area.isLoading)
                    return
                // The focus stays in the list (on the list itself when the row it was on went out of view).
                if (!list.activeFocus || (area.failed && !area.isLoading)) {
                    list.toEnd = false
                    return
                }
                list.focusRow(list.count - 1)
                if (area.moreData)
                    area.tab.fetch("scroll")
                else
                    list.toEnd = false
            }
            function rowOfFocus(): int {
                let item = list.Window.activeFocusItem
                while (item && item.parent !== list.contentItem)
                    item = item.parent
                return item ? list.indexAt(item.x + 1, item.y + 1) : -1
            }
            function focusRow(index: int) {
                if (list.count === 0)
                    return
                const row = Math.max(0, Math.min(list.count - 1, index))
                list.positionViewAtIndex(row, ListView.Contain)
                const item = list.itemAtIndex(row)
                if (!item)
                    return
                let stop = item.activeFocusOnTab && item.visible && item.enabled ? item : item.nextItemInFocusChain(true)
                let inside = stop
                while (inside && inside !== item)
                    inside = inside.parent
                if (stop && inside === item)
                    SharedControls.focusStop(stop, Qt.TabFocusReason)
            }
            // Asks for the next page while the list holds no row `index` yet; false when no more will come.
            function loadThrough(index: int): bool {
                if (index < list.count)
                    return true
                if (!area.moreData || (area.failed && !area.isLoading))
                    return false
                if (!area.isLoading)
                    area.tab.fetch("scroll")
                return true
            }
            Keys.onPressed: event => {
                if (event.modifiers !== Qt.NoModifier)
                    return
                const current = list.rowOfFocus()
                const shown = list.itemAtIndex(Math.max(0, current))
                const page = Math.max(1, Math.floor(list.height / Math.max(1, shown ? shown.height : 60)) - 1)
                list.toEnd = false
                if (event.key === Qt.Key_Home)
                    list.focusRow(0)
                else if (event.key === Qt.Key_End) {
                    list.focusRow(list.count - 1)
                    list.toEnd = true
                    list.goOnToEnd()
                } else if (event.key === Qt.Key_PageDown && current >= 0)
                    list.focusRow(current + page)
                else if (event.key === Qt.Key_PageUp && current >= 0)
                    list.focusRow(current - page)
                else
                    return
                event.accepted = true
            }

            Timer {
                id: toEndStep
                interval: 0
                onTriggered: list.goOnToEnd()
            }
            Connections {
                target: area
                function onIsLoadingChanged() {
                    if (area.isLoading)
                        return
                    list.ready = true
                    // The rows of the page come in with the load's end: the last row once they are laid out.
                    if (list.toEnd)
                        toEndStep.restart()
                }
            }
        }

        // The room of the failure view under the kept search row.
        Item {
            Layout.fillHeight: true
            visible: area.searchOverFailure
        }

        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: !area.showRows && area.mode === "list"
            visible: active
            sourceComponent: EmptyFailureNoInternetView {
                objectName: "emptyView"
                title: "Content unavailable"
                text: "Content not found"
                animationAsset: "assets/lottie/empty_lottie.json"
            }
        }
    }

    // The search field and the filter button, unless the area gives its own row.
    RowLayout {
        id: defaultSearchRow
        visible: area.searchRow === defaultSearchRow
        spacing: Theme.sizes.gap

        ListSearchField {
            objectName: "searchTab" + area.n
            Layout.fillWidth: true
            initialText: area.searchText
            onTextStored: text => {
                area.setSearchText(text)
                if (text === "")
                    area.reset("search")
            }
            onSubmitted: area.reset("search")
        }

        ListFilterButton {
            objectName: "filterTab" + area.n
            visible: area.showFilter
            glyph: area.filterIcon
            family: area.filterIconFamily
            onClicked: area.openFilter()
        }
    }

    // The row shown by the search slot, placed in it with the margins of the rows.
    Binding {
        target: area.searchRow
        property: "parent"
        value: searchSlot
        when: area.searchRow !== null
    }
    Binding {
        target: area.searchRow
        property: "x"
        value: Theme.sizes.gap
        when: area.searchRow !== null
    }
    Binding {
        target: area.searchRow
        property: "y"
        value: Theme.sizes.gap
        when: area.searchRow !== null
    }
    Binding {
        target: area.searchRow
        property: "width"
        value: searchSlot.width - 2 * Theme.sizes.gap
        when: area.searchRow !== null
    }

    // The loader row at the end of the list, named after the list ("loaderRowTab1" under "rowsTab1").
    Component {
        id: loaderRow
        Item {
            objectName: ListView.view ? ListView.view.objectName.replace("rows", "loaderRow") : ""
            width: ListView.view ? ListView.view.width - 8 : 0
            height: Theme.sizes.loaderRow

            BusyIndicator {
                anchors.centerIn: parent
                running: true
                Accessible.name: "Loading"
            }
        }
    }

    Component {
        id: defaultDelegate
        ItemDelegate {
            id: row
            required property var model
            width: ListView.view ? ListView.view.width - 8 : 0
            text: String(model.recordId || "")
            contentItem: Label {
                text: row.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
        }
    }
}
