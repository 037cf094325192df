import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivora

// A page's top bar in the primary colour: its texts, icons and buttons take the on-primary ink (focus rings on it
// too: `border.color: Theme.colors.onPrimary`).
ToolBar {
    Material.foreground: Theme.colors.onPrimary
    Material.accent: Theme.colors.onPrimary
    background: Rectangle { color: Theme.colors.primary }
}
