import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Mivora

// The signed-in shell: top bar with the top menu, the body, the side menu (beside the body on wide windows,
// else in a drawer), the settings drawer and, on narrow windows, the top menu at the bottom.
// The page stands at once with its bars and the places of its parts; the side menus, the settings drawer's
// content and the first screen of the body are built afterwards, between frames, so that the window keeps taking
// its events (a close among them) while they are built. Each part's place is kept for it: nothing moves as they
// arrive.
Page {
    id: page
    objectName: "dashboardPage"

    required property DashboardController controller
    readonly property GlobalController global: AppControllers.global
    readonly property bool loading: controller.isMenuLoading || global.isInitLoading || global.isUserLoading
    readonly property bool sideBesideBody: Responsive.isDesktop && controller.showDesktopSideBar
    // Until its loads end and its first screen and side menu are built, the page is not yet where the keyboard
    // can start.
    readonly property bool building: loading || body.status === Loader.Loading
                                     || (sideBesideBody && deskMenu.status !== Loader.Ready)
    // The drawers stand the whole window high (the page starts below the banner's band), so that their veil
    // covers and blocks everything outside them.
    readonly property real windowHeight: page.Window.window ? page.Window.window.height : page.height

    background: Rectangle { color: Theme.colors.background }

    BusyIndicator {
        objectName: "dashboardProgress"
        anchors.centerIn: parent
        running: page.loading || body.status === Loader.Loading
        visible: running
    }

    header: CustomAppBar {
        visible: !page.loading
        height: visible ? 50 : 0
        controller: page.controller
        global: page.global
    }

    footer: Rectangle {
        visible: !page.loading && Responsive.isMobile
        height: visible ? 56 : 0
        color: Theme.colors.secondaryContainer
        CustomTabBar {
            objectName: "bottomTabBar"
            namePrefix: "bottomTab"
            anchors.fill: parent
            icons: page.controller.topIcons
            selectedIndex: page.controller.activeSideTitle === "" ? page.controller.selectedTopIndex : -1
            indicatorBelow: false
            onTapped: index => page.controller.topBottomSelected(index)
        }
    }

    RowLayout {
        visible: !page.loading
        anchors.fill: parent
        anchors.topMargin: 3
        spacing: 0

        Loader {
            id: deskMenu
            readonly property T.AbstractButton themeButton: item ? (item as SideBarOptionsList).themeButton : null
            visible: page.sideBesideBody
            asynchronous: true
            Layout.fillHeight: true
            Layout.preferredWidth: Math.min(280, page.width / 6)
            Component.onCompleted: setSource("SideBarOptionsList.qml",
                                             { objectName: "desktopSideMenu", controller: page.controller })
        }
        Loader {
            id: body
            objectName: "dashboardBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The first screen is built between frames; the screens chosen after it at once, in place of the one
            // before.
            asynchronous: true

            // The screen on show: a body change that keeps the screen (a side mark, a refused top tab) does
            // not build its page again.
            property string shownScreen

            // Builds the chosen screen's page with its title and, when it has one, its controller.
            function show() {
                const screen = page.loading ? "" : page.controller.bodyScreenId
                if (screen === shownScreen)
                    return
                shownScreen = screen
                if (screen === "") {
                    setSource("")
                    page.controller.bodyShown(null)
                    return
                }
                const properties = { title: page.controller.bodyTitle }
                const screenController = page.controller.bodyController()
                if (screenController)
                    properties.controller = screenController
                // The screen shown before lets go of its controller once its page is gone; the new page is told
                // once it stands (onLoaded).
                page.controller.bodyShown(null)
                // A screen chosen while the first one is still being built is built at once.
                if (status === Loader.Loading)
                    asynchronous = false
                setSource(page.controller.bodyView, properties)
            }
            onLoaded: {
                asynchronous = false
                page.controller.bodyShown(item)
            }

            Component.onCompleted: show()
        }
    }

    Drawer {
        id: leftDrawer
        objectName: "leftDrawer"
        PopupName { popup: leftDrawer; name: "Menu" }
        Overlay.modal: Scrim {}
        edge: Qt.LeftEdge
        width: Math.min(280, page.width * 0.8)
        height: page.windowHeight
        interactive: !page.loading
        Loader {
            id: drawerMenu
            readonly property T.AbstractButton themeButton: item ? (item as SideBarOptionsList).themeButton : null
            anchors.fill: parent
            asynchronous: true
            // Hidden with its closed drawer, the menu is not shown as it completes; it is once the drawer opens.
            Component.onCompleted: setSource("SideBarOptionsList.qml",
                                             { objectName: "drawerSideMenu", controller: page.controller })
            onLoaded: (item as SideBarOptionsList).shown = Qt.binding(() => leftDrawer.opened)
        }
    }

    Drawer {
        id: rightDrawer
        objectName: "rightDrawer"
        PopupName { popup: rightDrawer; name: page.controller.endDrawerMode === "notify" ? "Notifications" : "Settings" }
        Overlay.modal: Scrim {}
        edge: Qt.RightEdge
        width: Math.min(280, page.width * 0.85)
        height: page.windowHeight
        interactive: !page.loading
        Loader {
            anchors.fill: parent
            asynchronous: true
            Component.onCompleted: setSource("RightSideBarMain.qml", { controller: page.controller, global: page.global })
            onLoaded: {
                const bar = item as RightSideBarMain
                bar.closeRequested.connect(() => rightDrawer.close())
                bar.changePasswordRequested.connect(() => passwordSheet.open())
            }
        }
    }

    ChangePassword {
        id: passwordSheet
    }

    NoticeDialog {
        controller: page.controller
    }

    FirstLaunchTour {
        controller: page.controller
        target: leftDrawer.opened ? drawerMenu.themeButton : (deskMenu.visible ? deskMenu.themeButton : null)
    }

    onLoadingChanged: body.show()

    Connections {
        target: page.controller
        function onBodyChanged() { body.show() }
        function onLeftDrawerRequested() { if (!leftDrawer.opened) leftDrawer.open() }
        function onLeftDrawerCloseRequested() { leftDrawer.close() }
        function onEndDrawerRequested() { if (!rightDrawer.opened) rightDrawer.open() }
    }
}
