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

    function settleIfIdle() {
        if (!pages.busy)
            Navigator.viewSettled()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    StackView {
        id: pages
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: AppPages.page("/splash")
        // Pages that left the stack take their controllers with them once their exit transition is over.
        onBusyChanged: if (!busy) Navigator.viewSettled()
    }

    // Width classes read the window's width.
    Binding {
        target: Responsive
        property: "windowWidth"
        value: root.width
    }

    BannerView {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        z: 1
    }

    ConfirmDialog {}
    ImagePickerDialog {}
    ReleaseNoteDialog {}
    SnackBar {}

    Connections {
        target: Navigator
        function onPushRequested(page) { pages.push(page); root.settleIfIdle() }
        function onReplaceRequested(page) { pages.replace(page); root.settleIfIdle() }
        function onReplaceAllRequested(page) { pages.replace(null, page); root.settleIfIdle() }
        function onBackRequested() { pages.pop(); root.settleIfIdle() }
    }
}
