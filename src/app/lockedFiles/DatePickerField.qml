import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivora

// A date field: shows the chosen day as "EEE, dd-MM-yyyy" and picks it from the calendar pop-up.
TextField {
    id: field
    background: FieldUnderline { field: field }
    objectName: "datePickerField"
    placeholderTextColor: Theme.colors.onSurfaceVariant

    property date selectedDate: new Date(NaN)
    property alias minimumDate: popup.minimumDate
    property alias maximumDate: popup.maximumDate
    property string label

    signal picked(date day)

    readOnly: true
    placeholderText: label
    // Formatted from the local date itself: a bare date handed to C++ would be read as UTC's day.
    text: isNaN(selectedDate.getTime()) ? ""
                                           : selectedDate.toLocaleDateString(Qt.locale("en_US"), "ddd, dd-MM-yyyy")
    rightPadding: 40
    Accessible.name: label

    function openPicker() {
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
