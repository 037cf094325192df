import QtQuick
import Mivora

// The veil a dialog, drawer or sheet lays over the page, in the running theme's own colour: the style's veil
// of the dark theme is whitish and turns a dark page grey. Set as the popup's `Overlay.modal`.
Rectangle {
    color: Theme.colors.scrimVeil
    Behavior on opacity { NumberAnimation { duration: 150 } }
}
