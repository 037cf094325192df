import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivora

// A date-range field: "<first> - <last>" in the form's date text, picked as two days of the calendar.
TextField {
    id: field
    background: FieldUnderline { field: field; visible: !field.locked }
    objectName: "dateRangeField"
    placeholderTextColor: Theme.colors.onSurfaceVariant

    property date startDate: new Date(NaN)
    property date endDate: new Date(NaN)
    property alias minimumDate: popup.minimumDate
    property alias maximumDate: popup.maximumDate
    property string label
    // Shown and read, never picked: no line, no calendar, not a Tab stop.
    property bool locked: false

    signal rangePicked(date start, date end)

    readOnly: true
    activeFocusOnTab: !field.locked || activeFocus
    color: field.locked ? Theme.colors.onSurfaceVariant : Material.foreground
    // The range reads from its first day, never scrolled; where the weekdays do not fit, they are left out.
    autoScroll: false
    placeholderText: field.locked ? "-" : label
    text: !isNaN(startDate.getTime()) && !isNaN(endDate.getTime())
        ? (fullRange.advanceWidth <= width - leftPadding - rightPadding ? fullRange.text : rangeText("dd-MM-yyyy"))
        : ""
    rightPadding: 40

    // Formatted from the local dates themselves: a bare date handed to C++ would be read as UTC's day.
    function rangeText(format) {
        return startDate.toLocaleDateString(Qt.locale("en_US"), format) + " - "
            + endDate.toLocaleDateString(Qt.locale("en_US"), format)
    }

    TextMetrics {
        id: fullRange
        font: field.font
        text: isNaN(field.startDate.getTime()) || isNaN(field.endDate.getTime()) ? ""
            : field.rangeText("ddd, dd-MM-yyyy")
    }
    Accessible.name: label
    // Picked, never typed in: read-only as the text box it is; editable while the calendar can change it.
    Accessible.readOnly: true
    Accessible.editable: !field.locked

    function openPicker() {
        if (field.locked)
            return
        popup.rangeStart = startDate
        popup.rangeEnd = endDate
        popup.openAt(startDate)
    }

    Keys.onReturnPressed: openPicker()
    Keys.onSpacePressed: openPicker()
    TapHandler { onTapped: field.openPicker() }

    ToolButton {
        objectName: "dateRangeButton"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: "\ue916"
        font.family: AppEnvironment.iconFamily("MaterialIcons")
        font.pixelSize: 22
        visible: !field.locked
        Accessible.name: "Pick a date range"
        onClicked: field.openPicker()
    }

    DatePickerPopup {
        id: popup
        range: true
        y: field.height
        // The keys come back to the field, whether a range was picked or not.
        onClosed: field.forceActiveFocus()
        onRangePicked: (start, end) => {
            field.startDate = start
            field.endDate = end
            field.rangePicked(start, end)
        }
    }
}
