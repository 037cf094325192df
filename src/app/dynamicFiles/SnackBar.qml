import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// The note SnackBarService shows, for as long as it asks, in the banner band at the top of the window: it covers
// no app bar (a banner shown meanwhile is drawn over it).
Popup {
    id: snack
    objectName: "snackBar"

    // The band's height (the banner area's).
    property int bandHeight: 48

    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: bandHeight
    leftPadding: 16
    rightPadding: 16
    topPadding: 0
    bottomPadding: 0
    closePolicy: Popup.CloseOnPressOutside
    // In place at once, as a banner: the style's growing entrance would move the band.
    enter: Transition {}
    exit: Transition {}
    background: Rectangle {
        objectName: "snackBarBox"
        color: Theme.colors.inverseSurface
    }
    // A tap outside closes it before its time.
    onClosed: SnackBarService.hide()

    RowLayout {
        anchors.fill: parent
        spacing: 12
        Label {
            objectName: "snackBarHeading"
            text: SnackBarService.heading
            textFormat: Text.PlainText
            font.bold: true
            color: Theme.colors.onInverseSurface
            visible: text.length > 0
            Layout.alignment: Qt.AlignVCenter
        }
        // A long message (a file's path) takes a second line, in a smaller size where two do not fit.
        Label {
            objectName: "snackBarMessage"
            text: SnackBarService.message
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideMiddle
            font.pixelSize: 14
            fontSizeMode: Text.VerticalFit
            minimumPixelSize: 11
            verticalAlignment: Text.AlignVCenter
            color: Theme.colors.onInverseSurface
            visible: text.length > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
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
