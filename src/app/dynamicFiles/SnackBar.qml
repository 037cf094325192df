import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// A floating note at the top of the window: the note SnackBarService shows, for as long as it asks.
Popup {
    id: snack
    objectName: "snackBar"

    x: (parent.width - width) / 2
    y: 16
    width: Math.min(parent.width - 32, 480)
    closePolicy: Popup.CloseOnPressOutside
    Material.elevation: 6
    background: Rectangle {
        objectName: "snackBarBox"
        radius: 6
        color: Theme.colors.inverseSurface
    }
    // A tap outside closes it before its time.
    onClosed: SnackBarService.hide()

    ColumnLayout {
        anchors.fill: parent
        Label {
            objectName: "snackBarHeading"
            text: SnackBarService.heading
            textFormat: Text.PlainText
            font.bold: true
            color: Theme.colors.onInverseSurface
            visible: text.length > 0
        }
        Label {
            objectName: "snackBarMessage"
            text: SnackBarService.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.onInverseSurface
            visible: text.length > 0
            Layout.fillWidth: true
        }
    }

    Connections {
        target: AppControllers.global
        function onSnackBarRequested(title, message) {
            // The network-error note stays for 3 s.
            SnackBarService.showFor(title, message, 3000)
        }
    }

    Connections {
        target: SnackBarService
        function onChanged() {
            if (SnackBarService.visible)
                snack.open()
            else
                snack.close()
        }
    }
}
