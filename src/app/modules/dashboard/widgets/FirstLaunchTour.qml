import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Mivora

// The first-launch tour: dims the window and points at the theme button. The keyboard stays in it while it
// shows ("Got it" has it); Escape, "Got it" or a click anywhere ends it, and a click on the theme button also
// presses that button. The keyboard then goes to the theme button, with its ring when the tour was ended by keys.
Popup {
    id: tour
    objectName: "firstLaunchTour"

    property DashboardController controller
    property T.AbstractButton target
    // Where the target stands in the window, taken when each frame has laid the window out.
    property rect spot: Qt.rect(0, 0, 0, 0)
    // How the tour was ended, for the focus it hands back to the target.
    property int endReason: Qt.TabFocusReason

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    visible: controller ? controller.tourVisible && target !== null && target.visible : false
    closePolicy: Popup.CloseOnEscape
    onAboutToShow: place()
    onOpened: {
        endReason = Qt.TabFocusReason
        done.keyed = false
        done.forceActiveFocus(Qt.TabFocusReason)
    }
    onClosed: {
        if (controller)
            controller.finishTour()
        if (!target || !target.visible)
            return
        // The closing tour may have handed the focus back to it already: it takes the reason alone then.
        if (target.activeFocus)
            target.focusReason = endReason
        else
            target.forceActiveFocus(endReason)
    }

    function place() {
        if (!tour.target || !tour.parent)
            return
        const shape = tour.target.mapToItem(tour.parent, 0, 0, tour.target.width, tour.target.height)
        if (shape.x !== tour.spot.x || shape.y !== tour.spot.y || shape.width !== tour.spot.width
                || shape.height !== tour.spot.height)
            tour.spot = shape
    }

    // A window resized under the tour lays the target out anew: the frame and the tip follow it.
    Connections {
        target: tour.contentItem ? tour.contentItem.Window.window : null
        enabled: tour.visible
        function onAfterAnimating() { tour.place() }
    }

    // The theme's own veil; the style's would lay its whitish one under it in the dark theme.
    Overlay.modal: Scrim {}
    background: Item {}

    MouseArea {
        objectName: "tourScrim"
        anchors.fill: parent
        onClicked: mouse => {
            const onTarget = mouse.x >= tour.spot.x && mouse.x < tour.spot.x + tour.spot.width
                             && mouse.y >= tour.spot.y && mouse.y < tour.spot.y + tour.spot.height
            const pressed = tour.target
            tour.endReason = Qt.MouseFocusReason
            tour.close()
            if (onTarget && pressed)
                pressed.clicked()
        }
    }

    Rectangle {
        objectName: "tourFrame"
        x: tour.spot.x - 4
        y: tour.spot.y - 4
        width: tour.spot.width + 8
        height: tour.spot.height + 8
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
        // Above the target, or below it when there is no room above.
        y: tour.spot.y - height - 12 >= 8 ? tour.spot.y - height - 12
                                          : Math.min(tour.height - height - 8, tour.spot.y + tour.spot.height + 12)
        // A click on the tip itself is no click elsewhere.
        MouseArea { anchors.fill: parent }
        ColumnLayout {
            id: tipColumn
            anchors.fill: parent
            anchors.margins: 12
            Label { text: "Dark Theme"; font.bold: true; textFormat: Text.PlainText }
            Label { text: "Click here to change the theme"; textFormat: Text.PlainText; wrapMode: Text.Wrap; Layout.fillWidth: true }
            Button {
                id: done
                objectName: "tourDone"
                text: "Got it"
                flat: true
                Layout.alignment: Qt.AlignRight
                Accessible.name: text
                // Pressed by a key (Space, or Enter through the window's button keys) or by the pointer: the button
                // keeps its keyboard focus reason under a click, so the key itself tells.
                property bool keyed: false
                Keys.onPressed: event => done.keyed = event.key === Qt.Key_Space
                onClicked: {
                    tour.endReason = done.keyed ? Qt.TabFocusReason : Qt.MouseFocusReason
                    tour.close()
                }
                FocusRing { shown: done.visualFocus; inset: 2 }
            }
        }
    }
}
