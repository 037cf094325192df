import QtQuick
import QtQuick.Controls
import Mivora

// A media image zoomable by gesture and double tap, over the page; Escape or a tap outside closes it.
Popup {
    id: popup
    objectName: "mediaZoom"

    property string source

    function show(address: string) {
        if (address.length === 0)
            return
        popup.source = address
        popup.open()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    Overlay.modal: Scrim {}
    focus: true
    padding: 8
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    enter: Transition { NumberAnimation { property: "scale"; from: 0.8; to: 1; duration: 150 } }
    contentItem: ZoomDoubleTapImage { source: popup.source }
}
