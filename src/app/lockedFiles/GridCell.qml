import QtQuick
import Mivora

// One cell of the 12-column wrap grid: its span follows the window's width class; its one child fills it
// inside a margin of 5 on every side.
Item {
    id: cell

    property int small: 12
    property int medium: 0
    property int large: 0
    default property Item content
    readonly property int span: SharedControls.gridSpan(Responsive.windowWidth, small, medium, large)

    width: parent ? Math.floor(parent.width * span / 12) : 0
    height: (content ? content.height : 0) + 10

    onContentChanged: {
        if (!content)
            return
        content.parent = holder
        content.anchors.left = holder.left
        content.anchors.right = holder.right
    }

    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: 5
    }
}
