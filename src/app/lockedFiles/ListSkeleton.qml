import QtQuick
import Mivora

// The placeholder list while a first page loads: grey rows (a square and two lines) filling the area.
Item {
    id: skeleton
    objectName: "skeletonList"
    clip: true

    Column {
        id: rows
        x: Theme.sizes.margin
        width: skeleton.width - 2 * Theme.sizes.margin
        y: Theme.sizes.gap
        spacing: Theme.sizes.rowPadding

        SequentialAnimation on opacity {
            loops: Animation.Infinite
            running: skeleton.visible
            NumberAnimation { from: 1; to: 0.45; duration: 700; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 0.45; to: 1; duration: 700; easing.type: Easing.InOutQuad }
        }

        Repeater {
            model: Math.max(1, Math.ceil(skeleton.height / (Theme.sizes.placeholderRow + rows.spacing)))

            Row {
                id: placeholderRow
                objectName: "skeletonRow"
                width: parent ? parent.width : 0
                height: Theme.sizes.placeholderRow
                spacing: Theme.sizes.margin

                readonly property real lineWidth: width - Theme.sizes.avatar - Theme.sizes.margin

                Rectangle {
                    width: Theme.sizes.avatar
                    height: Theme.sizes.avatar
                    radius: Theme.sizes.radius
                    color: Theme.colors.surfaceVariant
                    anchors.verticalCenter: parent.verticalCenter
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.sizes.gap
                    Rectangle {
                        width: placeholderRow.lineWidth * 0.8
                        height: Theme.sizes.bodyText
                        radius: Theme.sizes.radius / 2
                        color: Theme.colors.surfaceVariant
                    }
                    Rectangle {
                        width: placeholderRow.lineWidth * 0.5
                        height: Theme.sizes.captionText
                        radius: Theme.sizes.radius / 2
                        color: Theme.colors.surfaceVariant
                    }
                }
            }
        }
    }
}
