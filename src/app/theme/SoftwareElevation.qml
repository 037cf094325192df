import QtQuick

// The shadow effect of a Material control where the scene graph has no shaders: the control as it draws itself
// (a copy of its layer's item) over a plain shadow edge of the same shape.
Item {
    id: effect

    // What Material's effect is given: the layer, the control's elevation and whether it spans its parent.
    property var source
    property int elevation: 0
    property bool fullWidth: false
    property bool fullHeight: false
    readonly property Item sourceItem: effect.source ? effect.source.sourceItem : null
    // The item as drawn, to read the corner radius a rectangle has.
    readonly property var shape: effect.sourceItem

    Rectangle {
        objectName: "softwareElevationEdge"
        anchors.fill: parent
        anchors.margins: -1
        anchors.topMargin: 0
        radius: effect.shape && effect.shape.radius !== undefined ? effect.shape.radius + 1 : 0
        color: Qt.rgba(0, 0, 0, 0.18)
        visible: effect.elevation > 0 && !effect.fullWidth
    }

    ShaderEffectSource {
        objectName: "softwareElevationFace"
        anchors.fill: parent
        sourceItem: effect.sourceItem
        // The layer hides the item already; this copy shows it.
        hideSource: false
    }
}
