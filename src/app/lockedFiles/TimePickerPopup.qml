import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// A time of day in a pop-up: a dial of hours and a dial of minutes. Keys: Up and Down turn the dial in focus,
// Left and Right move between the dials, Enter or Space picks, Escape closes.
Popup {
    id: picker
    objectName: "timePickerPopup"

    property int hour: 0
    property int minute: 0
    property bool onMinutes: false

    signal picked(int hour, int minute)

    modal: true
    Overlay.modal: Scrim {}
    focus: true
    padding: 12

    function twoDigits(value) {
        return (value < 10 ? "0" : "") + value
    }
    function openAt(h, m) {
        hour = Math.max(0, Math.min(23, h))
        minute = Math.max(0, Math.min(59, m))
        onMinutes = false
        open()
        dials.forceActiveFocus()
    }
    function turn(delta) {
        if (onMinutes)
            minute = (minute + delta + 60) % 60
        else
            hour = (hour + delta + 24) % 24
    }
    function choose() {
        close()
        picked(hour, minute)
    }

    FocusScope {
        id: dials
        objectName: "timeDials"
        focus: true
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight

        Keys.onUpPressed: picker.turn(1)
        Keys.onDownPressed: picker.turn(-1)
        Keys.onLeftPressed: picker.onMinutes = false
        Keys.onRightPressed: picker.onMinutes = true
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                picker.choose()
                event.accepted = true
            } else if (event.key === Qt.Key_Escape) {
                picker.close()
                event.accepted = true
            }
        }

        ColumnLayout {
            id: column
            spacing: 8

            Label {
                objectName: "timePickerText"
                Layout.alignment: Qt.AlignHCenter
                text: picker.twoDigits(picker.hour) + ":" + picker.twoDigits(picker.minute)
                textFormat: Text.PlainText
                font.pixelSize: 28
                color: Theme.colors.primary
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 4

                // The dial that the arrows turn has a frame.
                Rectangle {
                    implicitWidth: hours.implicitWidth
                    implicitHeight: hours.implicitHeight
                    radius: 8
                    color: "transparent"
                    border.width: picker.onMinutes ? 0 : 1
                    border.color: Theme.colors.primary

                    Tumbler {
                        id: hours
                        objectName: "hourDial"
                        anchors.fill: parent
                        model: 24
                        visibleItemCount: 5
                        currentIndex: picker.hour
                        onCurrentIndexChanged: picker.hour = currentIndex
                        delegate: Label {
                            id: hour
                            required property int index
                            text: (hour.index < 10 ? "0" : "") + hour.index
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: hour.index === hour.Tumbler.tumbler.currentIndex ? Theme.colors.primary
                                                                                    : Theme.colors.onSurfaceVariant
                        }
                        TapHandler { onTapped: picker.onMinutes = false }
                    }
                }
                Label {
                    text: ":"
                    font.pixelSize: 20
                }
                Rectangle {
                    implicitWidth: minutes.implicitWidth
                    implicitHeight: minutes.implicitHeight
                    radius: 8
                    color: "transparent"
                    border.width: picker.onMinutes ? 1 : 0
                    border.color: Theme.colors.primary

                    Tumbler {
                        id: minutes
                        objectName: "minuteDial"
                        anchors.fill: parent
                        model: 60
                        visibleItemCount: 5
                        currentIndex: picker.minute
                        onCurrentIndexChanged: picker.minute = currentIndex
                        delegate: Label {
                            id: minute
                            required property int index
                            text: (minute.index < 10 ? "0" : "") + minute.index
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: minute.index === minute.Tumbler.tumbler.currentIndex ? Theme.colors.primary
                                                                                        : Theme.colors.onSurfaceVariant
                        }
                        TapHandler { onTapped: picker.onMinutes = true }
                    }
                }
            }

            ToolButton {
                objectName: "timePickerDone"
                Layout.alignment: Qt.AlignHCenter
                text: "\ue5ca"
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                font.pixelSize: 22
                Accessible.name: "Set time"
                onClicked: picker.choose()
            }
        }
    }
}
