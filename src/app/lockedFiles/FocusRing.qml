import QtQuick
import Mivora

// The ring of a focused control, drawn over its parent while `shown` (the control's visualFocus: focus from
// the keyboard). Outside the control by default; a control filling a bar draws it inside in the bar's ink.
Rectangle {
    id: ring
    objectName: "focusRing"

    property bool shown: false
    property real inset: -3

    anchors.fill: parent
    anchors.margins: ring.inset
    visible: ring.shown
    z: 100
    color: "transparent"
    radius: 4
    border.width: 2
    border.color: Theme.colors.focusRing
    Accessible.ignored: true
}
