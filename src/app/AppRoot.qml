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

    // What a page is built with: the screen's title and, when the page has one, its controller.
    function pageProperties(controller: Controller, title: string): var {
        const properties = { title: title }
        if (controller)
            properties.controller = controller
        return properties
    }

    function settleIfIdle() {
        if (!pages.busy)
            Navigator.viewIdle()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    StackView {
        id: pages
        objectName: "pageStack"
        // Below the banner while one shows: a banner never covers a page's app bar or tab bar.
        anchors.top: banner.visible ? banner.bottom : parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // Pages that left the stack take their controllers with them once their exit transition is over and
        // the pages themselves are gone.
        onBusyChanged: if (!busy) Navigator.viewIdle()

        // The style's sideways transitions, kept for every page but the common form page, which rises from
        // below and sinks back.
        property Transition sidePushEnter
        property Transition sidePushExit
        property Transition sidePopEnter
        property Transition sidePopExit
        Component.onCompleted: {
            sidePushEnter = pushEnter
            sidePushExit = pushExit
            sidePopEnter = popEnter
            sidePopExit = popExit
            // The page of the initial route, once the stack can take it.
            Navigator.showInitialPage()
        }
        function rises(page) { return String(page).endsWith("/CommonAreaView.qml") }
        // What had the keyboard when each open form page was pushed; it gets it back when the form leaves.
        property var formOpeners: []
        function pushPage(page, properties) {
            const rising = rises(page)
            pushEnter = rising ? riseEnter : sidePushEnter
            pushExit = rising ? holdStill : sidePushExit
            if (rising)
                formOpeners.push(root.Window.activeFocusItem)
            return push(page, properties)
        }
        function popPage() {
            const sinking = currentItem !== null && currentItem.objectName === "commonAreaPage"
            popEnter = sinking ? holdStill : sidePopEnter
            popExit = sinking ? sinkExit : sidePopExit
            const opener = sinking ? formOpeners.pop() : null
            pop()
            if (sinking)
                giveFocusBack(opener)
        }
        // The opener, or the page now on top when the opener is gone (a row rebuilt after a save).
        function giveFocusBack(opener) {
            if (opener && opener.visible && opener.enabled)
                opener.forceActiveFocus(Qt.TabFocusReason)
            else if (currentItem)
                currentItem.forceActiveFocus(Qt.TabFocusReason)
        }
        function forgetOpeners() { formOpeners = [] }
    }
    Transition {
        id: riseEnter
        NumberAnimation { property: "y"; from: pages.height; to: 0; duration: 250; easing.type: Easing.OutCubic }
    }
    Transition {
        id: sinkExit
        NumberAnimation { property: "y"; from: 0; to: pages.height; duration: 250; easing.type: Easing.InCubic }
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

    ConfirmDialog {}
    ImagePickerDialog { host: root }
    ReleaseNoteDialog {}
    SnackBar {}

    Connections {
        target: Navigator
        function onPushRequested(page: string, controller: Controller, title: string) {
            Navigator.pageBuilt(pages.pushPage(page, root.pageProperties(controller, title)))
            root.settleIfIdle()
        }
        function onReplaceRequested(page: string, controller: Controller, title: string) {
            pages.forgetOpeners()
            Navigator.pageBuilt(pages.replace(page, root.pageProperties(controller, title)))
            root.settleIfIdle()
        }
        function onReplaceAllRequested(page: string, controller: Controller, title: string) {
            pages.forgetOpeners()
            Navigator.pageBuilt(pages.replace(null, page, root.pageProperties(controller, title)))
            root.settleIfIdle()
        }
        function onBackRequested() { pages.popPage(); root.settleIfIdle() }
    }
}
