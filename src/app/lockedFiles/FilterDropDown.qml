import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// A drop-down of a filter drawer: its label over a choice of {"value", "label"} rows (a list or a list model),
// showing `value`. A choice reports its value ("" when it has none).
ColumnLayout {
    id: dropDown

    // The field name, which names the drop-down itself.
    property string name
    property string label
    property var model
    property string value

    signal chosen(string value)

    Layout.fillWidth: true
    spacing: 2

    Label {
        text: dropDown.label
        textFormat: Text.PlainText
        font.pixelSize: Theme.sizes.captionText
        color: Theme.colors.onSurfaceVariant
    }
    ChoiceBox {
        objectName: dropDown.name
        Layout.fillWidth: true
        model: dropDown.model
        textRole: "label"
        valueRole: "value"
        currentIndex: count > 0 ? indexOfValue(dropDown.value) : -1
        Accessible.name: dropDown.label
        onActivated: dropDown.chosen(currentValue === undefined || currentValue === null ? "" : String(currentValue))
    }
}
