import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The frame of a list screen: the tab bar with the screen's title-bar actions at its end, the tab pages (one
// display area per tab, shown by the selected tab; tabs change through the bar only, never by a swipe), the
// floating button ("Add New" opens the selected tab's add form, "Filter" opens the filter drawer) and the
// filter drawer ("Filters", a divider, then the screen's filter fields).
Page {
    id: frame

    // A screen reader says the screen by the tab on show.
    Accessible.name: frame.controller && frame.controller.selectedTab >= 0
                     && frame.controller.selectedTab < frame.controller.totalTabs
                     ? frame.controller.tabs[frame.controller.selectedTab].title : ""

    property ListController controller
    // The tab pages, in tab order.
    property alias pages: stack.data
    // Buttons at the end of the title bar.
    property alias actions: actionRow.data
    // The fields of the filter drawer.
    property alias filters: filterColumn.data
    // "add" ("Add New"), "filter" ("Filter", opens the drawer) or "" for none.
    property string floatingAction: "add"
    // Qt.LeftEdge for the screen's left drawer, Qt.RightEdge for its end drawer.
    property int filterEdge: Qt.LeftEdge
    // The screen shows a round button of its own where the frame's would stand.
    property bool ownFloatingButton: false
    // The room the tab pages keep clear at their right for the round button and the tip it shows above itself
    // (kept a margin from the window's edge), and as much below their lists' ends (TabDisplayArea.buttonRoom);
    // none without a button.
    readonly property real buttonRoom: floatingAction !== "" || ownFloatingButton
                                       ? Theme.sizes.floatingButton + 3 * Theme.sizes.margin : 0
    readonly property alias filterDrawer: drawer

    background: Rectangle { color: Theme.colors.background }

    header: Rectangle {
        implicitHeight: Theme.sizes.barHeight
        color: Theme.colors.secondary

        RowLayout {
            anchors.fill: parent
            spacing: 0

            MyTabBar {
                id: tabBar
                controller: frame.controller
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            Row {
                id: actionRow
                objectName: "titleBarActions"
                Layout.fillHeight: true
                Layout.rightMargin: children.length > 0 ? Theme.sizes.gap : 0
                spacing: Theme.sizes.gap
            }
        }
    }

    // Ctrl+Tab / Ctrl+PageDown select the next tab, Ctrl+Shift+Tab / Ctrl+PageUp the previous one (wrapping); the
    // keyboard goes to the tab chosen, where it shows (what it was on may be on the tab left).
    function stepTab(step: int) {
        const count = frame.controller ? Math.min(3, frame.controller.totalTabs) : 0
        if (count < 2)
            return
        const next = (frame.controller.selectedTab + step + count) % count
        frame.controller.tab(next).select()
        tabBar.focusTab(next)
    }
    Shortcut {
        sequences: ["Ctrl+Tab", "Ctrl+PgDown"]
        enabled: frame.visible
        onActivated: frame.stepTab(1)
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Shift+Backtab", "Ctrl+PgUp"]
        enabled: frame.visible
        onActivated: frame.stepTab(-1)
    }

    // Declared before the tab pages, so that it is the first Tab stop after the tab bar (and its actions) and
    // not the last one after every row; drawn over the pages.
    RoundButton {
        id: floatingButton
        readonly property bool adds: frame.floatingAction === "add"

        objectName: adds ? "addNewButton" : "filterFloatingButton"
        visible: frame.floatingAction !== ""
        z: 1
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.sizes.margin
        width: Theme.sizes.floatingButton
        height: Theme.sizes.floatingButton
        highlighted: true
        text: adds ? "\ue145" : "\ue152" // material "add", "filter_list"
        font.family: AppEnvironment.iconFamily("MaterialIcons")
        font.pixelSize: Theme.sizes.icon
        Accessible.name: adds ? "Add New" : "Filter"
        background: Rectangle {
            radius: width / 2
            color: floatingButton.down ? Theme.colors.primaryContainer : Theme.colors.primary
        }
        contentItem: Text {
            text: floatingButton.text
            font: floatingButton.font
            color: floatingButton.down ? Theme.colors.onPrimaryContainer : Theme.colors.onPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        ToolTip.visible: hovered
        ToolTip.text: Accessible.name
        FocusRing { shown: floatingButton.visualFocus; radius: width / 2 }
        onClicked: {
            if (!adds)
                drawer.open()
            else if (frame.controller)
                frame.controller.prepareInputForm("NEW", "")
        }
    }

    StackLayout {
        id: stack
        anchors.fill: parent
        currentIndex: frame.controller ? frame.controller.selectedTab : 0
    }

    Drawer {
        id: drawer
        objectName: "filterDrawer"
        PopupName { popup: drawer; name: "Filters" }
        // The keyboard goes into the drawer, on its first field, with its ring when keys opened it; closed, the
        // drawer hands it back to what opened it (the focus keeper).
        focus: true
        onOpened: {
            const first = drawer.contentItem.nextItemInFocusChain(true)
            let inside = first
            while (inside && inside !== drawer.contentItem)
                inside = inside.parent
            if (inside)
                SharedControls.focusStop(first, SharedControls.keyboardInUse(frame) ? Qt.TabFocusReason
                                                                                      : Qt.OtherFocusReason)
        }
        Overlay.modal: Scrim {}
        edge: frame.filterEdge
        width: Math.min(Theme.sizes.drawerWidth, frame.width * 0.8)
        height: frame.Window.window ? frame.Window.window.height : frame.height
        background: Rectangle { color: Theme.colors.surface }

        // The drawer is the window's height; its content starts below the band a banner takes.
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: Theme.sizes.margin
            anchors.topMargin: Theme.sizes.margin + Theme.sizes.bannerBand
            spacing: Theme.sizes.gap

            Label {
                objectName: "filtersHeading"
                text: "Filters"
                textFormat: Text.PlainText
                font.pixelSize: Theme.sizes.headingText
                font.bold: true
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.colors.outlineVariant
            }
            ColumnLayout {
                id: filterColumn
                Layout.fillWidth: true
                spacing: Theme.sizes.margin
            }
            Item { Layout.fillHeight: true }
        }
    }
}
