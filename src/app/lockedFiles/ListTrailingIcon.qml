import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivora

// The edit button at the end of a list row.
ToolButton {
    id: button
    objectName: "listTrailingIcon"

    signal tapped()

    FocusRing { shown: button.visualFocus; inset: 0 }

    width: 32
    height: 32
    padding: 0
    text: "\uf044"
    font.family: AppEnvironment.iconFamily("FontAwesome")
    font.pixelSize: 18
    Material.foreground: Theme.colors.primary
    ToolTip.visible: hovered
    ToolTip.text: "Edit Data"
    Accessible.name: "Edit Data"
    onClicked: tapped()
}
