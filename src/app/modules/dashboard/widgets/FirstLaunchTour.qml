import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The first-launch tour: dims the window and points at the theme button.
Popup {
    id: tour
    objectName: "firstLaunchTour"

    property DashboardController controller
    property Item target

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    padding: 0
    visible: controller ? controller.tourVisible && target !== null && target.visible : false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (controller) controller.finishTour()

    readonly property point spot: target && parent ? target.mapToItem(parent, 0, 0) : Qt.point(0, 0)

    background: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }

    Rectangle {
        x: tour.spot.x - 4
        y: tour.spot.y - 4
        width: tour.target ? tour.target.width + 8 : 0
        height: tour.target ? tour.target.height + 8 : 0
        radius: 8
        color: "transparent"
        border.color: "white"
        border.width: 2
    }

    Rectangle {
        objectName: "tourTip"
        width: 240
        height: tipColumn.implicitHeight + 24
        radius: 8
        color: Theme.colors.surface
        x: Math.max(8, Math.min(tour.width - width - 8, tour.spot.x))
        y: Math.max(8, tour.spot.y - height - 12)
        ColumnLayout {
            id: tipColumn
            anchors.fill: parent
            anchors.margins: 12
            Label { text: "Dark Theme"; font.bold: true; textFormat: Text.PlainText }
            Label { text: "Click here to change the theme"; textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true }
            Button {
                objectName: "tourDone"
                text: "Got it"
                flat: true
                Layout.alignment: Qt.AlignRight
                Accessible.name: text
                onClicked: tour.close()
            }
        }
    }
}
