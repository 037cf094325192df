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
    // White on the darker tiles and black on the lighter ones: one of the two reads at 4.5:1 on any tile.
    readonly property color ink: {
        const channel = c => c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4)
        const light = 0.2126 * channel(avatar.color.r) + 0.7152 * channel(avatar.color.g)
                      + 0.0722 * channel(avatar.color.b)
        return light > 0.179 ? "black" : "white"
    }
    Accessible.role: Accessible.StaticText
    Accessible.name: initials

    Text {
        objectName: "avatarInitials"
        anchors.centerIn: parent
        text: avatar.initials
        textFormat: Text.PlainText
        color: avatar.ink
        font.weight: 700
        font.pixelSize: 16
    }
}
