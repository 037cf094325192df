import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The common drawing rule of the list display areas, for tab `tabNumber` of a list controller: the offline
// view, the placeholder list while the first page loads, or the rows (one ListView: the search row as its
// header, the row builder as its delegate, the loader row or the empty view as its footer). Scrolling within
// 100 logical pixels of the end asks for the next page once per load.
Item {
    id: area

    property ListController controller
    property int tabNumber: 1
    property bool showSearch: false
    property bool showFilter: false
    // The filter button's glyph and font family (material "filter_list").
    property string filterIcon: "\ue152"
    property string filterIconFamily: "MaterialIcons"
    // Called on a filter tap; when absent the screen's drawer on `filterDrawer` ("left" or "right") opens.
    property var filterTap: null
    property string filterDrawer: "left"
    // The loader row shows only while the search text is empty (areas with a search field).
    property bool loaderNeedsEmptySearch: false
    property real contentMargin: 0
    // The row builder: a delegate with `modelData` (the row's map) and `index`.
    property Component delegate: defaultDelegate
    // The rows shown; the tab's rows unless an area counts others (grouped rows, say).
    property var rowsModel: controller ? controller["tab" + tabNumber + "Data"] : null
    // The search row; null for none.
    property Component searchRow: showSearch ? defaultSearchRow : null

    readonly property string n: String(tabNumber)
    readonly property var globalController: TabFramework.globalController()
    readonly property bool offline: globalController !== null && globalController.isConnected === 0
    readonly property bool isLoading: controller ? controller["isLoadingTab" + n] : false
    readonly property int usePage: controller ? controller["tab" + n + "UsePage"] : 1
    readonly property bool moreData: controller ? controller["tab" + n + "MoreData"] : false
    readonly property string searchText: controller && tabNumber <= 2 ? controller["tab" + n + "SearchText"] : ""
    readonly property int rowCount: rowsModel ? rowsModel.count : 0
    readonly property bool showRows: isLoading || rowCount > 0
    readonly property bool showLoaderRow: moreData && (!loaderNeedsEmptySearch || searchText === "")
    readonly property string mode: offline ? "offline" : usePage === 1 && isLoading ? "placeholder" : "list"

    function reset(reason) {
        if (controller)
            TabFramework.resetThenFetchNewData(controller, tabNumber - 1, reason)
    }
    function setSearchText(text) {
        if (controller && tabNumber <= 2)
            controller["tab" + n + "SearchText"] = text
    }
    function openFilter() {
        if (typeof filterTap === "function") {
            filterTap()
            return
        }
        const frame = controller ? controller.myScaffoldKey : null
        const drawer = frame ? frame[filterDrawer + "Drawer"] : null
        if (drawer)
            drawer.open()
    }

    Loader {
        anchors.fill: parent
        anchors.margins: area.contentMargin
        active: area.mode === "offline"
        sourceComponent: EmptyFailureNoInternetView {
            objectName: "offlineView"
            title: "Network Error"
            text: "Internet not found !!"
            animationAsset: "assets/lottie/no_internet_lottie.json"
        }
    }

    Loader {
        anchors.fill: parent
        anchors.margins: area.contentMargin
        active: area.mode === "placeholder"
        sourceComponent: ListSkeleton {}
    }

    Loader {
        id: listLoader
        anchors.fill: parent
        anchors.margins: area.contentMargin
        active: area.mode === "list"
        sourceComponent: ListView {
            id: list
            objectName: "rowsTab" + area.n
            clip: true
            model: area.rowsModel
            delegate: area.delegate
            header: area.searchRow
            footer: footerComponent
            topMargin: 4
            bottomMargin: 4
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
                        area.controller["fetchDataTab" + area.n]("scroll")
                }
            }
            onContentYChanged: check()

            Connections {
                target: area
                function onIsLoadingChanged() {
                    if (!area.isLoading)
                        list.ready = true
                }
            }
        }
    }

    Component {
        id: footerComponent
        Item {
            width: ListView.view ? ListView.view.width - 8 : 0
            height: area.showRows ? (area.showLoaderRow ? 56 : 0)
                                  : Math.max(260, (ListView.view ? ListView.view.height - ListView.view.headerItem.height : 0) - 8)

            BusyIndicator {
                objectName: "loaderRowTab" + area.n
                anchors.centerIn: parent
                visible: area.showRows && area.showLoaderRow
                running: visible
                Accessible.name: "Loading"
            }
            Loader {
                anchors.fill: parent
                active: !area.showRows
                sourceComponent: EmptyFailureNoInternetView {
                    objectName: "emptyView"
                    interactive: false
                    title: "Content unavailable"
                    text: "Content not found"
                    animationAsset: "assets/lottie/empty_lottie.json"
                }
            }
        }
    }

    Component {
        id: defaultSearchRow
        Item {
            width: ListView.view ? ListView.view.width - 8 : area.width
            height: 64

            RowLayout {
                anchors.fill: parent
                anchors.margins: 8
                spacing: 8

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
        }
    }

    Component {
        id: defaultDelegate
        ItemDelegate {
            required property var modelData
            required property int index
            width: ListView.view ? ListView.view.width - 8 : 0
            text: String(modelData["_id"] || "")
            contentItem: Label {
                text: parent.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
        }
    }
}
