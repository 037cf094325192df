import QtQuick
import Mivora

// The entry-type label of an appointment cell, on the caller's primary-coloured background.
Text {
    property string entryType

    objectName: "appointmentStatus"
    text: SharedControls.entryTypeLabel(entryType)
    textFormat: Text.PlainText
    font.pixelSize: 10
    color: Theme.colors.onPrimary
}
