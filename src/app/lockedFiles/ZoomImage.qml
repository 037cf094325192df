import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Controls.Material

// A picture shown in place; a tap opens it larger in a modal dialog (the dialog source when given).
Item {
    id: zoom
    objectName: "zoomImage"

    property string source
    property string dialogSource
    property bool cache: true

    Image {
        objectName: "zoomImageInPlace"
        anchors.fill: parent
        source: zoom.source
        cache: zoom.cache
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
    }
    TapHandler {
        onTapped: {
            if (zoom.Window.activeFocusItem)
                zoom.Window.activeFocusItem.focus = false
            dialog.open()
        }
    }

    Popup {
        id: dialog
        objectName: "zoomDialog"
        parent: Overlay.overlay
        modal: true
        Overlay.modal: Scrim {}
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        readonly property real windowWidth: parent ? parent.width : 0
        width: windowWidth > 1000 ? windowWidth / 2 : windowWidth
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? Math.max(0, (parent.height - height) / 2) : 0
        leftPadding: 24
        topPadding: 20
        rightPadding: 24
        bottomPadding: 24
        background: RaisedBackground { color: dialog.Material.dialogColor; elevation: 4 }

        enter: Transition {
            NumberAnimation { property: "scale"; from: 0.0; to: 1.0; duration: 400; easing.type: Easing.OutBack }
        }

        // An Image's implicit size is its own: the picture takes its natural height at this width.
        contentItem: ColumnLayout {
            spacing: 0
            Image {
                objectName: "zoomDialogImage"
                Layout.fillWidth: true
                Layout.preferredHeight: sourceSize.height > 0 && sourceSize.width > 0
                                        ? Math.min(sourceSize.height, width * sourceSize.height / sourceSize.width)
                                        : 200
                source: zoom.dialogSource.length > 0 ? zoom.dialogSource : zoom.source
                cache: zoom.cache
                asynchronous: true
                fillMode: Image.PreserveAspectFit
            }
        }
    }
}
