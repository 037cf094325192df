import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// The writing pad and its bar: save, undo, redo and clear. While `busy` (a saved drawing is uploading) a
// progress indicator stands in place of the bar.
ColumnLayout {
    id: area
    objectName: "writingPadArea"

    property bool busy: false
    readonly property WritingPad pad: pad

    // Save with something drawn: the drawing as PNG bytes, as wide as the window.
    signal saveRequested(var png)

    function save() {
        if (pad.isEmpty)
            return
        const size = pad.uploadSizeFor(Responsive.windowWidth, Responsive.isDesktop)
        area.saveRequested(pad.exportPng(size.width, size.height))
    }

    spacing: 8

    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: Responsive.isDesktop ? 400 : 500
        color: Theme.colors.outline

        WritingPad {
            id: pad
            objectName: "writingPad"
            anchors.fill: parent
            anchors.margins: 1
        }
    }

    BusyIndicator {
        objectName: "writingPadBusy"
        visible: area.busy
        running: visible
        Layout.alignment: Qt.AlignHCenter
    }

    RowLayout {
        visible: !area.busy
        spacing: 4
        Layout.alignment: Qt.AlignHCenter

        PadButton {
            objectName: "writingSave"
            text: "\ue161"
            label: "Save Writing"
            enabled: !pad.isEmpty
            onClicked: area.save()
        }
        PadButton {
            objectName: "writingUndo"
            text: "\ue166"
            label: "Undo"
            enabled: pad.canUndo
            onClicked: pad.undo()
        }
        PadButton {
            objectName: "writingRedo"
            text: "\ue15a"
            label: "Redo"
            enabled: pad.canRedo
            onClicked: pad.redo()
        }
        PadButton {
            objectName: "writingClear"
            text: "\ue14c"
            label: "Clear"
            enabled: !pad.isEmpty || pad.canRedo
            onClicked: pad.clear()
        }
    }

    // A material icon button with its name as tooltip.
    component PadButton: ToolButton {
        property string label

        font.family: AppEnvironment.iconFamily("MaterialIcons")
        font.pixelSize: 24
        Material.foreground: Theme.colors.primary
        ToolTip.visible: hovered
        ToolTip.text: label
        Accessible.name: label
    }
}
