import QtQuick
import Mivora

// The initials of a name on a coloured tile; equal first letters give equal colours.
Rectangle {
    id: avatar

    property string text
    // "rectangle", "circle" or "none".
    property string shape: "rectangle"
    property real size: 40
    readonly property real drawnSize: size < 32 ? 48 : size
    readonly property string initials: SharedControls.avatarInitials(text)

    width: drawnSize
    height: drawnSize
    radius: shape === "circle" ? drawnSize / 2 : shape === "rectangle" ? 6 : 0
    color: SharedControls.avatarColor(text)
    Accessible.role: Accessible.StaticText
    Accessible.name: initials

    Text {
        objectName: "avatarInitials"
        anchors.centerIn: parent
        text: avatar.initials
        textFormat: Text.PlainText
        color: "white"
        font.weight: 700
        font.pixelSize: 16
    }
}
