import QtQuick
import QtQuick.Controls
import Mivora

// The filter button beside a search field: an icon in a box with a grey border and corners of radius 10.
AbstractButton {
    id: button

    property string glyph: "\ue152" // material "filter_list"
    property string family: "MaterialIcons"

    implicitWidth: Theme.sizes.control
    implicitHeight: Theme.sizes.control
    Accessible.name: "Filter"
    Accessible.role: Accessible.Button

    FocusRing { shown: button.visualFocus; radius: Theme.sizes.filterRadius + 3 }

    contentItem: Text {
        text: button.glyph
        font.family: AppEnvironment.iconFamily(button.family)
        font.pixelSize: Theme.sizes.icon
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Theme.colors.onSurface
        Accessible.ignored: true
    }
    background: Rectangle {
        radius: Theme.sizes.filterRadius
        color: button.down ? Theme.colors.surfaceVariant : "transparent"
        border.color: Theme.colors.outline
        border.width: 1
    }
}
