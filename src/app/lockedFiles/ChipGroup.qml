pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivora

// Chips that wrap: each entry of `model` is a text or {value, label}. With `removable` each chip has a close
// button; with `selectable` a tap toggles it into `selectedValues` (one only unless `multiple`).
Flow {
    id: group

    property var model: []
    property bool removable: false
    property bool selectable: true
    property bool multiple: false
    property var selectedValues: []

    signal removed(var value)
    signal toggled(var value, bool selected)

    spacing: 8

    function valueOf(entry) { return typeof entry === "object" ? entry.value : entry }
    function labelOf(entry) { return typeof entry === "object" ? entry.label : entry }
    function toggle(value) {
        const chosen = selectedValues.indexOf(value) >= 0
        if (chosen)
            selectedValues = selectedValues.filter(v => v !== value)
        else
            selectedValues = multiple ? selectedValues.concat([value]) : [value]
        toggled(value, !chosen)
    }

    Repeater {
        model: group.model
        delegate: Rectangle {
            id: chip
            required property var modelData
            required property int index
            readonly property var value: group.valueOf(chip.modelData)
            readonly property bool chosen: group.selectedValues.indexOf(chip.value) >= 0
            objectName: "chip-" + chip.index
            height: 32
            width: chipRow.implicitWidth + 24
            radius: 8
            color: chip.chosen ? Theme.colors.secondaryContainer : "transparent"
            border.width: 1
            border.color: chip.chosen ? Theme.colors.secondaryContainer : Theme.colors.outline
            Accessible.role: Accessible.CheckBox
            Accessible.name: group.labelOf(chip.modelData)
            Accessible.checked: chip.chosen
            Accessible.checkable: group.selectable
            // A selectable chip takes the keyboard: Space or Enter toggles it. One that has the keyboard stays a stop
            // until the keyboard moves on (Qt refuses to take the stop from the item with the keyboard).
            activeFocusOnTab: group.selectable || chip.activeFocus
            Keys.onSpacePressed: group.toggle(chip.value)
            Keys.onReturnPressed: group.toggle(chip.value)
            Keys.onEnterPressed: group.toggle(chip.value)
            FocusRing { shown: chip.activeFocus }

            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 4
                Label {
                    objectName: "chipLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: group.labelOf(chip.modelData)
                    textFormat: Text.PlainText
                    color: chip.chosen ? Theme.colors.onSecondaryContainer : Theme.colors.onSurfaceVariant
                }
                ToolButton {
                    visible: group.removable
                    width: 20
                    height: 20
                    padding: 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\ue5cd"
                    font.family: AppEnvironment.iconFamily("MaterialIcons")
                    font.pixelSize: 16
                    Accessible.name: "Remove " + group.labelOf(chip.modelData)
                    onClicked: group.removed(chip.value)
                }
            }
            TapHandler {
                enabled: group.selectable
                onTapped: group.toggle(chip.value)
            }
        }
    }
}
