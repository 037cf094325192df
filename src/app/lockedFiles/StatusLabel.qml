import QtQuick
import Mivora

// A small rounded label (visit states, entry types) in the given colours.
Rectangle {
    id: label

    property string text
    property color textColor: Theme.colors.onPrimary
    property color fillColor: Theme.colors.primary

    implicitWidth: caption.implicitWidth + 12
    implicitHeight: caption.implicitHeight + 4
    radius: height / 2
    color: fillColor

    Text {
        id: caption
        objectName: "statusLabelText"
        anchors.centerIn: parent
        text: label.text
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: label.textColor
    }
}
