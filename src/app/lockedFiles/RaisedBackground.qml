import QtQuick

// The face of a raised card with a flat shadow under its lower edge: translucent rounded rectangles drawn
// with the card, so a card costs no layer of its own (the style's shadow renders each card into a texture).
Item {
    id: raised

    property color color
    property real radius: 2
    // 1 to 6: how far the shadow reaches below the card.
    property int elevation: 2
    readonly property real reach: Math.min(elevation, 6) / 2

    // The soft edge all round, then the shade under the lower edge, darker near the card.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -1
        anchors.topMargin: 0
        anchors.bottomMargin: -raised.reach - 1.5
        radius: raised.radius + 1.5
        color: Qt.rgba(0, 0, 0, 0.06)
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -0.5
        anchors.topMargin: 0.5
        anchors.bottomMargin: -raised.reach - 0.5
        radius: raised.radius + 1
        color: Qt.rgba(0, 0, 0, 0.08)
    }
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: raised.reach
        anchors.bottomMargin: -raised.reach
        radius: raised.radius
        color: Qt.rgba(0, 0, 0, 0.14)
    }
    Rectangle {
        anchors.fill: parent
        radius: raised.radius
        color: raised.color
    }
}
