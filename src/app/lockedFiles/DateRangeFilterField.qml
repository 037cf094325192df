import QtQuick
import QtQuick.Layouts
import Mivora

// The date-range field of a filter drawer, showing the screen's range; picking two days sets the range and
// runs the screen's filter.
DateRangeField {
    id: field

    property DateRangeFilter range

    objectName: "date_range_1"
    label: "Date Range"
    Layout.fillWidth: true
    minimumDate: new Date(1970, 0, 1)
    maximumDate: range ? range.lastPickDate : new Date(2030, 0, 1)
    startDate: range ? range.startDate : new Date(NaN)
    endDate: range ? range.endDate : new Date(NaN)

    onRangePicked: (start, end) => {
        if (!field.range)
            return
        field.range.pick(start, end)
        // The field set its ends itself; follow the range again.
        field.startDate = Qt.binding(() => field.range ? field.range.startDate : new Date(NaN))
        field.endDate = Qt.binding(() => field.range ? field.range.endDate : new Date(NaN))
    }
}
