import QtQuick
import Mivora

// The male figure for exactly "S/O", else the female figure.
Text {
    property string relation
    property real size: 32

    text: relation === "S/O" ? "\ue9ad" : "\ue9a4"
    font.family: AppEnvironment.iconFamily("Fontisto")
    font.pixelSize: size
    Accessible.name: relation === "S/O" ? "Male" : "Female"
}
