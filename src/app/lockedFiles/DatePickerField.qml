import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivora

// A date field: shows the chosen day as "EEE, dd-MM-yyyy" and picks it from the calendar pop-up.
TextField {
    id: field
    background: FieldUnderline { field: field; visible: !field.locked }
    objectName: "datePickerField"
    placeholderTextColor: Theme.colors.onSurfaceVariant

    property date selectedDate: new Date(NaN)
    property alias minimumDate: popup.minimumDate
    property alias maximumDate: popup.maximumDate
    property string label
    // Shown and read, never picked: no line, no calendar, not a Tab stop.
    property bool locked: false

    signal picked(date day)

    readOnly: true
    activeFocusOnTab: !field.locked || activeFocus
    color: field.locked ? Theme.colors.onSurfaceVariant : Material.foreground
    placeholderText: field.locked ? "-" : label
    // Formatted from the local date itself: a bare date handed to C++ would be read as UTC's day.
    text: isNaN(selectedDate.getTime()) ? ""
                                           : selectedDate.toLocaleDateString(Qt.locale("en_US"), "ddd, dd-MM-yyyy")
    rightPadding: 40
    Accessible.name: label
    // Picked, never typed in: read-only as the text box it is; editable while the calendar can change it.
    Accessible.readOnly: true
    Accessible.editable: !field.locked

    function openPicker() {
        if (field.locked)
            return
        popup.selectedDate = selectedDate
        popup.openAt(selectedDate)
    }

    Keys.onReturnPressed: openPicker()
    Keys.onSpacePressed: openPicker()
    TapHandler { onTapped: field.openPicker() }

    ToolButton {
        id: pickerButton
        objectName: "datePickerButton"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: "\ue916"
        font.family: AppEnvironment.iconFamily("MaterialIcons")
        font.pixelSize: 22
        visible: !field.locked
        Accessible.name: "Pick a date"
        onClicked: field.openPicker()
        FocusRing { shown: pickerButton.visualFocus; radius: 4 }
    }

    DatePickerPopup {
        id: popup
        y: field.height
        // The keys come back to the field, whether a day was picked or not.
        onClosed: field.forceActiveFocus()
        onPicked: day => {
            field.selectedDate = day
            field.picked(day)
        }
    }
}
