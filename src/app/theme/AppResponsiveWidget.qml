import QtQuick
import Mivora

// A page body with a narrow and a wide layout: the desktop child when the width given to it is at least
// 960 logical pixels, the mobile child otherwise.
Item {
    id: root

    property Component mobile
    property Component desktop
    readonly property bool showsDesktop: Responsive.showsDesktop(width)

    Loader {
        objectName: "responsiveLoader"
        anchors.fill: parent
        sourceComponent: root.showsDesktop ? root.desktop : root.mobile
    }
}
