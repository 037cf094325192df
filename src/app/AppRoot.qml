import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivora

// The root of the window: theme, background, the page stack, the banner area and the confirmation dialog.
Item {
    id: root

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.colors.primary
    Material.accent: Theme.colors.primary
    Material.background: Theme.colors.background
    Material.foreground: Theme.colors.onBackground

    // Popups live in the window's overlay, outside this item: the overlay takes the same theme so that dialogs,
    // sheets and menus follow it.
    readonly property Item overlay: Overlay.overlay
    Binding { target: root.overlay ? root.overlay.Material : null; property: "theme"; value: root.Material.theme }
    Binding { target: root.overlay ? root.overlay.Material : null; property: "primary"; value: root.Material.primary }
    Binding { target: root.overlay ? root.overlay.Material : null; property: "accent"; value: root.Material.accent }
    Binding {
        target: root.overlay ? root.overlay.Material : null
        property: "foreground"
        value: root.Material.foreground
    }

    // The shared hint tip keeps its light ink on its dark plate in both themes (the overlay's ink above is for
    // dialogs and menus), and shows below its control where above would reach the window's top bar.
    readonly property var sharedTip: root.ToolTip.toolTip
    Binding { target: root.sharedTip ? root.sharedTip.Material : null; property: "foreground"; value: "#FFFFFF" }
    Binding {
        target: root.sharedTip
        property: "x"
        value: {
            const tip = root.sharedTip
            const host = tip && tip.visible ? tip.parent : null
            if (!host)
                return 0
            return (host.width - tip.implicitWidth) / 2
        }
    }
    Binding {
        target: root.sharedTip
        property: "y"
        value: {
            const tip = root.sharedTip
            const host = tip && tip.visible ? tip.parent : null
            if (!host)
                return 0
            const above = -tip.implicitHeight - 24
            return host.mapToItem(root, 0, 0).y + above < banner.height + Theme.sizes.barHeight + 8 ? host.height + 8
                                                                                                   : above
        }
    }

    // What a page is built with: the screen's title and, when the page has one, its controller.
    function pageProperties(controller: Controller, title: string): var {
        const properties = { title: title }
        if (controller)
            properties.controller = controller
        return properties
    }

    function settleIfIdle() {
        if (!pages.busy) {
            Navigator.viewIdle()
            pages.keyboardOnPage()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    StackView {
        id: pages
        objectName: "pageStack"
        // Below the banner's band, which keeps its place whether a banner shows or not: a banner never covers a
        // page's app bar or tab bar, and never moves a page under the pointer as it comes and goes.
        anchors.top: banner.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // Pages that left the stack take their controllers with them once their exit transition is over and
        // the pages themselves are gone.
        onBusyChanged: if (!busy) { Navigator.viewIdle(); keyboardOnPage() }

        // The style's sideways transitions, kept for every page but the common form page and the prescription
        // and edit-prescription pages, which rise from below and sink back.
        property Transition sidePushEnter
        property Transition sidePushExit
        property Transition sidePopEnter
        property Transition sidePopExit
        property Transition styleReplaceEnter
        Component.onCompleted: {
            styleReplaceEnter = replaceEnter
            sidePushEnter = pushEnter
            sidePushExit = pushExit
            sidePopEnter = popEnter
            sidePopExit = popExit
            // The page of the initial route, once the stack can take it.
            Navigator.showInitialPage()
        }
        function isForm(page) { return String(page).endsWith("/CommonAreaView.qml") }
        function rises(page) {
            const file = String(page)
            return isForm(page) || file.endsWith("/PrescriptionView.qml") || file.endsWith("/EditPrescriptionView.qml")
        }
        readonly property var risenPages: ["commonAreaPage", "prescriptionPage", "editPrescriptionPage"]
        // What had the keyboard when each open risen page (a form, a prescription) was pushed; it gets it back
        // when that page leaves.
        property var formOpeners: []
        // A page pushed or put in place by keys (not a form, which starts at its first field, nor a page coming
        // back) shows where the keyboard is once it stands: on its first stop, with its ring, unless the page has
        // put the keyboard on a stop of its own.
        property bool arrivedByKeys: false
        readonly property bool pageBuilding: (currentItem as DashboardView)?.building ?? false
        // Met after the change settles: the page may stand for a moment between two of its parts.
        onPageBuildingChanged: if (!pageBuilding && arrivedByKeys) pageStands.restart()
        function arriving(rising) {
            arrivedByKeys = !rising && SharedControls.keyboardInUse(root)
        }
        function keyboardOnPage() {
            if (!arrivedByKeys || busy)
                return
            // The dashboard, which builds its parts between frames, is met once it stands.
            if (pageBuilding)
                return
            arrivedByKeys = false
            pageKeys.restart()
            firstStopOfPage()
        }
        // A page pushed over the one that came by keys ends its moment.
        onCurrentItemChanged: {
            if (!arrivedByKeys)
                pageKeys.stop()
        }
        function firstStopOfPage() {
            const page = currentItem
            const now = root.Window.activeFocusItem
            // Left where the page put it, or in a dialog or menu over the page.
            if (!page || (now && now !== page && ((now.activeFocusOnTab && rowFinder.within(now, page))
                                                 || rowFinder.within(now, root.overlay))))
                return
            const first = page.nextItemInFocusChain(true)
            if (first && first !== page && rowFinder.within(first, page))
                SharedControls.focusStop(first, Qt.TabFocusReason)
        }
        function pushPage(page, properties) {
            const rising = rises(page)
            arriving(rising)
            pushEnter = rising ? riseEnter : sidePushEnter
            pushExit = rising ? holdStill : sidePushExit
            if (rising)
                formOpeners.push(openerOf(root.Window.activeFocusItem))
            return push(page, properties)
        }
        function popPage() {
            const sinking = currentItem !== null && risenPages.indexOf(currentItem.objectName) >= 0
            arrivedByKeys = false
            popEnter = sinking ? holdStill : sidePopEnter
            popExit = sinking ? sinkExit : sidePopExit
            const opener = sinking ? formOpeners.pop() : null
            pop()
            if (sinking)
                giveFocusBack(opener)
        }
        // The opener, or the page now on top when the opener is gone (a row rebuilt after a save). The page
        // coming back may have handed its focus on already, without a keyboard reason: the opener then shows
        // no ring until it gets one.
        function giveFocusBack(entry) {
            const opener = entry ? entry.item : null
            if (opener && opener.visible && opener.enabled) {
                if (opener.activeFocus && opener.focusReason !== undefined)
                    opener.focusReason = Qt.TabFocusReason
                else
                    SharedControls.focusStop(opener, Qt.TabFocusReason)
            } else if (currentItem) {
                currentItem.forceActiveFocus(Qt.TabFocusReason)
            }
            // A list row's control that the save has rebuilt (or is about to): the same control of that row once
            // the list shows it again.
            if (entry && entry.list)
                rowFinder.look(entry)
        }
        // The item with the keyboard, and where it sits when it is a control of a list's row: the list, the
        // row's index and the control's name.
        function openerOf(item) {
            // An entry of a row's menu stands for the button that opened the menu.
            if (item && item.menu && item.menu.opener)
                item = item.menu.opener
            for (let child = item, up = item ? item.parent : null; up; child = up, up = up.parent) {
                const list = up.parent
                if (list && list.contentItem === up && typeof list.indexAt === "function")
                    return { item: item, list: list, index: list.indexAt(child.x + 1, child.y + 1),
                             name: item.objectName, row: child.objectName }
            }
            return { item: item, list: null, index: -1, name: "", row: "" }
        }
        function forgetOpeners() { formOpeners = [] }
    }
    // Looks every 100 ms, for three seconds, for the row of a list that the keyboard left for a form and that the
    // list built again meanwhile (after a save it loads its rows anew, from its first page: the pages up to the row
    // come again), while the keyboard has gone nowhere else.
    Timer {
        id: rowFinder
        property var entry: null
        property int looks: 0
        interval: 100
        repeat: true
        function look(wanted) {
            entry = wanted
            looks = 30
            restart()
        }
        function within(item, area) {
            for (let up = item; up; up = up.parent) {
                if (up === area)
                    return true
            }
            return false
        }
        function stopIn(item, name) {
            if (item.objectName === name && item.visible && item.enabled && item.activeFocusOnTab)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = stopIn(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }
        onTriggered: {
            const list = entry ? entry.list : null
            const now = root.Window.activeFocusItem
            if (!list || --looks < 0) {
                stop()
                return
            }
            // Still on the control itself, whose row may yet be rebuilt.
            if (entry.item && entry.item === now)
                return
            // The keyboard is elsewhere than the page and its list (the person moved on). In the list, a row the
            // list chose itself (its current one) may hold it meanwhile.
            if (now && now !== pages.currentItem && !within(now, list)) {
                stop()
                return
            }
            if (!list.visible || list.count === 0)
                return
            // A row further down than the first page (End had reached it): the pages up to it come again.
            if (entry.index >= list.count && typeof list.loadThrough === "function"
                    && list.loadThrough(entry.index)) {
                looks = Math.max(looks, 10)
                return
            }
            const index = Math.min(entry.index, list.count - 1)
            list.positionViewAtIndex(index, ListView.Contain)
            const row = sameRowNear(list, index)
            if (!row)
                return
            let target = entry.name !== "" ? stopIn(row, entry.name) : null
            if (!target) {
                const next = row.activeFocusOnTab ? row : row.nextItemInFocusChain(true)
                target = next && within(next, row) ? next : null
            }
            if (!target)
                return
            stop()
            SharedControls.focusStop(target, Qt.TabFocusReason)
        }
        // The row of the same name as the one left, at `index` or a few rows from it (rows before it may have come
        // or gone); the row at `index` when it is not there (it left the list: the row that took its place).
        function sameRowNear(list, index) {
            const atIndex = list.itemAtIndex(index)
            if (!atIndex || entry.row === "" || atIndex.objectName === entry.row)
                return atIndex
            for (let step = 1; step <= 3; ++step) {
                for (const at of [index - step, index + step]) {
                    const other = at >= 0 && at < list.count ? list.itemAtIndex(at) : null
                    if (other && other.objectName === entry.row)
                        return other
                }
            }
            return atIndex
        }
    }
    // For a moment after it stands, a page that came by keys gives the keyboard back to its first stop when the
    // focus falls to the page itself (a screen it loads late takes the place of what had it).
    Timer {
        id: pageKeys
        interval: 1500
    }
    Timer {
        id: pageKeysStep
        interval: 0
        onTriggered: {
            const now = root.Window.activeFocusItem
            if (pageKeys.running && (!now || now === pages.currentItem))
                pages.firstStopOfPage()
        }
    }
    Timer {
        id: pageStands
        interval: 0
        onTriggered: pages.keyboardOnPage()
    }
    Connections {
        target: root.Window.window
        enabled: pageKeys.running
        function onActiveFocusItemChanged() { pageKeysStep.restart() }
    }
    Transition {
        id: riseEnter
        NumberAnimation { property: "y"; from: pages.height; to: 0; duration: 250; easing.type: Easing.OutCubic }
    }
    Transition {
        id: sinkExit
        NumberAnimation { property: "y"; from: 0; to: pages.height; duration: 250; easing.type: Easing.InCubic }
    }
    Transition {
        id: afterSplashEnter
        NumberAnimation { property: "x"; from: pages.width; to: 0; duration: 1000; easing.type: Easing.OutCubic }
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 1000; easing.type: Easing.OutCubic }
    }
    // The page below stays in view while the other one moves over it.
    Transition {
        id: holdStill
        PauseAnimation { duration: 250 }
    }

    // Width classes read the window's width.
    Binding {
        target: Responsive
        property: "windowWidth"
        value: root.width
    }

    BannerView {
        id: banner
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        z: 1
    }

    // The ring of a control that has none of its own: it goes into the control with the keyboard focus while
    // that control shows focus from the keyboard (its visual focus), and leaves when the focus goes.
    FocusRing {
        id: sharedRing
        readonly property Item target: root.Window.activeFocusItem
        readonly property bool wanted: showsFocus(target)
        function showsFocus(item: var): bool {
            return !!item && item.visualFocus === true
        }
        function ownRing(item: Item): bool {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child !== sharedRing && child.objectName === "focusRing")
                    return true
            }
            return false
        }
        // Placed by hand, not bound: moving the ring changes the children a binding would read.
        function place() {
            parent = wanted && !ownRing(target) ? target : root
        }
        onTargetChanged: place()
        onWantedChanged: place()
        shown: parent !== root
    }

    ConfirmDialog {}
    // The file dialog, and the dialogs' module with it, is loaded once the first frame is on the screen (or at a
    // pick that comes before): the first page has no use for it.
    Loader {
        id: imagePicker
        function load() {
            if (!item)
                setSource("ImagePickerDialog.qml", { host: root })
        }
        Component.onCompleted: if (AppEnvironment.firstFrameDrawn) load()
    }
    Connections {
        target: AppEnvironment
        function onFirstFrameDrawnChanged() { imagePicker.load() }
    }
    Connections {
        target: ImagePicker
        function onPickRequested(multiple: bool) {
            imagePicker.load()
            const dialog = imagePicker.item as ImagePickerDialog
            dialog.pick(multiple)
        }
    }
    ReleaseNoteDialog {}
    SnackBar { bandHeight: banner.bandHeight }

    Connections {
        target: Navigator
        function onPushRequested(page: string, controller: Controller, title: string) {
            Navigator.pageBuilt(pages.pushPage(page, root.pageProperties(controller, title)))
            root.settleIfIdle()
        }
        function onReplaceRequested(page: string, controller: Controller, title: string) {
            pages.forgetOpeners()
            pages.arriving(pages.rises(page))
            // The page after the splash slides in from the right while it fades in, over a second.
            const fromSplash = pages.currentItem !== null && pages.currentItem.objectName === "splashPage"
            pages.replaceEnter = fromSplash ? afterSplashEnter : pages.styleReplaceEnter
            Navigator.pageBuilt(pages.replace(page, root.pageProperties(controller, title)))
            root.settleIfIdle()
        }
        function onReplaceAllRequested(page: string, controller: Controller, title: string) {
            pages.forgetOpeners()
            pages.arriving(pages.rises(page))
            pages.replaceEnter = pages.styleReplaceEnter
            Navigator.pageBuilt(pages.replace(null, page, root.pageProperties(controller, title)))
            root.settleIfIdle()
        }
        function onBackRequested() { pages.popPage(); root.settleIfIdle() }
    }
}
