import QtQuick
import Mivora

// The placeholder list while a first page loads: grey rows (a square and two lines) filling the area.
Item {
    id: skeleton
    objectName: "skeletonList"
    clip: true

    readonly property int rowHeight: 72
    readonly property color shade: Theme.dark ? "#3A3D36" : "#E0E0E0"

    Column {
        id: rows
        x: 16
        width: skeleton.width - 32
        y: 8
        spacing: 12

        SequentialAnimation on opacity {
            loops: Animation.Infinite
            running: skeleton.visible
            NumberAnimation { from: 1; to: 0.45; duration: 700; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 0.45; to: 1; duration: 700; easing.type: Easing.InOutQuad }
        }

        Repeater {
            model: Math.max(1, Math.ceil(skeleton.height / (skeleton.rowHeight + rows.spacing)))
            Row {
                objectName: "skeletonRow"
                width: rows.width
                height: skeleton.rowHeight
                spacing: 16
                Rectangle { width: 56; height: 56; radius: 6; color: skeleton.shade; anchors.verticalCenter: parent.verticalCenter }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Rectangle { width: (rows.width - 72) * 0.8; height: 14; radius: 4; color: skeleton.shade }
                    Rectangle { width: (rows.width - 72) * 0.5; height: 12; radius: 4; color: skeleton.shade }
                }
            }
        }
    }
}
