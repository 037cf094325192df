import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivora

// The root of the window: theme, locale-independent background and the page stack.
Item {
    id: root

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.colors.primary
    Material.accent: Theme.colors.primary
    Material.background: Theme.colors.background
    Material.foreground: Theme.colors.onBackground

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.background
    }

    StackView {
        id: pages
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: AppPages.page("/splash")
    }

    Connections {
        target: Navigator
        function onPushRequested(page) { pages.push(page) }
        function onReplaceRequested(page) { pages.replace(page) }
        function onReplaceAllRequested(page) { pages.replace(null, page) }
    }
}
