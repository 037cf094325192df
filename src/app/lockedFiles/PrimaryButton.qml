import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivora

// The raised button of a page's, dialog's or sheet's main action: filled with the primary colour and written in
// its own ink in both themes (the style's highlighted button writes white on the dark theme's light primary).
Button {
    Material.background: Theme.colors.primary
    Material.foreground: Theme.colors.onPrimary
}
