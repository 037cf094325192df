import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Mivora

// The line under a text field, drawn where and as the style draws it, except that a field without focus or
// pointer has the theme's field line: the style's hint colour falls short of 3:1 against the page.
Rectangle {
    id: line

    required property T.TextField field

    y: line.field.height - line.height - line.field.bottomPadding + 8
    implicitWidth: 120
    height: line.field.activeFocus || (line.field.enabled && line.field.hovered) ? 2 : 1
    color: line.field.activeFocus ? line.field.Material.accentColor
                                  : (line.field.enabled && line.field.hovered ? line.field.Material.primaryTextColor
                                                                             : Theme.colors.fieldLine)
}
