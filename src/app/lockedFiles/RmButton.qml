import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivora

// The progress button of the account pages. `look` is the shared button state: "idle" shows the label with a
// send mark and presses; "loading" a round progress indicator; "fail" "Failed" on light red; "success" a check
// on green. Only "idle" presses.
Item {
    id: box
    objectName: "rmButton"

    property string label: ""
    property string look: "idle"
    property real textSize: 16
    signal activated()

    implicitHeight: 45
    implicitWidth: 200

    readonly property color secondary: Theme.colors.secondary !== undefined ? Theme.colors.secondary : Material.accent
    readonly property color labelColor: Theme.colors.secondaryContainer !== undefined ? Theme.colors.secondaryContainer
                                                                                   : secondary

    Button {
        id: button
        objectName: "rmButtonControl"
        anchors.centerIn: parent
        height: box.height
        width: box.look === "loading" ? height : Math.max(height, box.width - 20)
        Behavior on width { NumberAnimation { duration: 200 } }
        enabled: box.look === "idle"
        Accessible.name: box.look === "idle" ? box.label : (box.look === "fail" ? "Failed" : box.look)
        onClicked: box.activated()

        FocusRing { shown: button.visualFocus }

        background: Rectangle {
            radius: box.look === "loading" ? height / 2 : 4
            color: box.look === "fail" ? Theme.colors.dangerSoft : (box.look === "success" ? Theme.colors.success
                                                   : (box.look === "loading" ? "transparent" : box.secondary))
        }

        contentItem: Item {
            BusyIndicator {
                anchors.centerIn: parent
                width: button.height - 8
                height: width
                running: box.look === "loading"
                visible: running
                Material.accent: box.secondary
            }
            Label {
                objectName: "rmButtonText"
                anchors.centerIn: parent
                visible: box.look !== "loading"
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: box.textSize
                font.letterSpacing: 2
                color: box.look === "idle" ? box.labelColor : (box.look === "fail" ? Theme.colors.inkOnLight : "white")
                text: box.look === "idle" ? (box.label.length > 0 ? box.label + "  \u27A4" : "\u27A4")
                    : (box.look === "fail" ? "Failed  \u2716" : "\u2714")
            }
        }
    }
}
