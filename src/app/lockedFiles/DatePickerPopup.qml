import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// A calendar in a pop-up with English month names. One day, or a range of two days when `range` is set.
// Keys: arrows move a day or a week, Page Up/Down a month, Enter or Space picks, Escape closes.
Popup {
    id: picker
    objectName: "datePickerPopup"

    property bool range: false
    property date selectedDate
    property date rangeStart
    property date rangeEnd
    property date minimumDate: new Date(1900, 0, 1)
    property date maximumDate: new Date(2100, 11, 31)
    property date cursor: new Date()
    property bool choosingEnd: false
    readonly property int cellWidth: 40
    readonly property int cellHeight: 36

    signal picked(date day)
    signal rangePicked(date start, date end)

    modal: true
    Overlay.modal: Scrim {}
    focus: true
    padding: 12

    function dayKey(d) {
        return d.getFullYear() * 10000 + (d.getMonth() + 1) * 100 + d.getDate()
    }
    function sameDay(a, b) {
        return !isNaN(a.getTime()) && !isNaN(b.getTime()) && dayKey(a) === dayKey(b)
    }
    function clamp(d) {
        if (dayKey(d) < dayKey(minimumDate))
            return new Date(minimumDate.getFullYear(), minimumDate.getMonth(), minimumDate.getDate())
        if (dayKey(d) > dayKey(maximumDate))
            return new Date(maximumDate.getFullYear(), maximumDate.getMonth(), maximumDate.getDate())
        return d
    }
    function moveDays(days) {
        cursor = clamp(new Date(cursor.getFullYear(), cursor.getMonth(), cursor.getDate() + days))
    }
    function moveMonths(months) {
        const target = new Date(cursor.getFullYear(), cursor.getMonth() + months, 1)
        const last = new Date(target.getFullYear(), target.getMonth() + 1, 0).getDate()
        cursor = clamp(new Date(target.getFullYear(), target.getMonth(), Math.min(cursor.getDate(), last)))
    }
    function openAt(day) {
        cursor = isNaN(day.getTime()) ? new Date() : new Date(day.getFullYear(), day.getMonth(), day.getDate())
        choosingEnd = false
        open()
        grid.forceActiveFocus()
    }
    function choose(day) {
        if (dayKey(day) < dayKey(minimumDate) || dayKey(day) > dayKey(maximumDate))
            return
        cursor = day
        if (!range) {
            selectedDate = day
            close()
            picked(day)
            return
        }
        if (!choosingEnd) {
            rangeStart = day
            rangeEnd = new Date(NaN)
            choosingEnd = true
            return
        }
        if (dayKey(day) < dayKey(rangeStart)) {
            rangeEnd = rangeStart
            rangeStart = day
        } else {
            rangeEnd = day
        }
        choosingEnd = false
        close()
        rangePicked(rangeStart, rangeEnd)
    }

    // The six weeks shown for the cursor's month, Sunday first, each day with what its cell draws.
    readonly property var monthDays: {
        const first = new Date(picker.cursor.getFullYear(), picker.cursor.getMonth(), 1)
        const out = []
        for (let i = 0; i < 42; ++i) {
            const day = new Date(first.getFullYear(), first.getMonth(), 1 - first.getDay() + i)
            const key = picker.dayKey(day)
            const inMonth = day.getMonth() === first.getMonth()
            const hasEnd = !isNaN(picker.rangeEnd.getTime())
            out.push({
                date: day,
                day: day.getDate(),
                name: "day-" + day.getFullYear() + "-" + (day.getMonth() + 1) + "-" + day.getDate()
                      + (inMonth ? "" : "-outside"),
                label: day.toLocaleDateString(Qt.locale("en_US"), "ddd, dd-MM-yyyy"),
                inMonth: inMonth,
                selected: picker.range ? (picker.sameDay(day, picker.rangeStart) || picker.sameDay(day, picker.rangeEnd))
                                       : picker.sameDay(day, picker.selectedDate),
                inRange: picker.range && hasEnd && key > picker.dayKey(picker.rangeStart)
                         && key < picker.dayKey(picker.rangeEnd),
                enabled: key >= picker.dayKey(picker.minimumDate) && key <= picker.dayKey(picker.maximumDate),
                cursor: picker.sameDay(day, picker.cursor)
            })
        }
        return out
    }

    ColumnLayout {
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                objectName: "previousMonth"
                text: "\ue5cb"
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                font.pixelSize: 22
                Accessible.name: "Previous month"
                onClicked: picker.moveMonths(-1)
            }
            Label {
                objectName: "monthTitle"
                text: SharedControls.monthNames[picker.cursor.getMonth()] + " " + picker.cursor.getFullYear()
                textFormat: Text.PlainText
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "nextMonth"
                text: "\ue5cc"
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                font.pixelSize: 22
                Accessible.name: "Next month"
                onClicked: picker.moveMonths(1)
            }
        }

        Row {
            Layout.alignment: Qt.AlignHCenter
            Repeater {
                model: SharedControls.shortDayNames
                Label {
                    required property string modelData
                    width: 40
                    text: modelData
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.colors.onSurfaceVariant
                }
            }
        }

        Grid {
            id: grid
            objectName: "monthGrid"
            columns: 7
            focus: true
            Layout.alignment: Qt.AlignHCenter

            Keys.onLeftPressed: picker.moveDays(-1)
            Keys.onRightPressed: picker.moveDays(1)
            Keys.onUpPressed: picker.moveDays(-7)
            Keys.onDownPressed: picker.moveDays(7)
            Keys.onPressed: event => {
                if (event.key === Qt.Key_PageUp) { picker.moveMonths(-1); event.accepted = true }
                else if (event.key === Qt.Key_PageDown) { picker.moveMonths(1); event.accepted = true }
                else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    picker.choose(picker.cursor); event.accepted = true
                } else if (event.key === Qt.Key_Escape) { picker.close(); event.accepted = true }
            }

            // Days draw only; a tap on the grid picks the day under it.
            TapHandler {
                onTapped: eventPoint => {
                    const column = Math.floor(eventPoint.position.x / picker.cellWidth)
                    const row = Math.floor(eventPoint.position.y / picker.cellHeight)
                    if (column >= 0 && column < 7 && row >= 0 && row < 6)
                        picker.choose(picker.monthDays[row * 7 + column].date)
                }
            }

            Repeater {
                model: picker.monthDays
                delegate: Rectangle {
                    id: cell
                    required property var modelData
                    objectName: cell.modelData.name
                    implicitWidth: 40
                    implicitHeight: 36
                    radius: 18
                    color: cell.modelData.selected ? Theme.colors.primary
                         : cell.modelData.inRange ? Theme.colors.primaryContainer : "transparent"
                    border.width: cell.modelData.cursor ? 1 : 0
                    border.color: Theme.colors.primary
                    Accessible.role: Accessible.Button
                    Accessible.name: cell.modelData.label

                    Text {
                        anchors.centerIn: parent
                        text: cell.modelData.day
                        color: cell.modelData.selected ? Theme.colors.onPrimary
                             : !cell.modelData.enabled ? Theme.colors.outline
                             : cell.modelData.inMonth ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
                        opacity: cell.modelData.inMonth ? 1 : 0.5
                    }
                }
            }
        }

        Label {
            visible: picker.range
            text: picker.choosingEnd ? "Pick the last day" : "Pick the first day"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.colors.onSurfaceVariant
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
