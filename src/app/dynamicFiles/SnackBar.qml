import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// A floating note at the top of the window for 3 s: a bold title and a message.
Popup {
    id: snack
    objectName: "snackBar"

    property string heading
    property string message

    x: (parent.width - width) / 2
    y: 16
    width: Math.min(parent.width - 32, 480)
    closePolicy: Popup.CloseOnPressOutside
    Material.elevation: 6
    background: Rectangle {
        radius: 6
        color: Theme.colors.inverseSurface
    }

    ColumnLayout {
        anchors.fill: parent
        Label {
            text: snack.heading
            textFormat: Text.PlainText
            font.bold: true
            color: Theme.colors.onInverseSurface
        }
        Label {
            text: snack.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.colors.onInverseSurface
            Layout.fillWidth: true
        }
    }

    Timer {
        id: hideTimer
        interval: 3000
        onTriggered: snack.close()
    }

    Connections {
        target: AppControllers.global
        function onSnackBarRequested(title, message) {
            snack.heading = title
            snack.message = message
            snack.open()
            hideTimer.restart()
        }
    }
}
