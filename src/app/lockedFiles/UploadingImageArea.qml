import QtQuick
import Mivora

// The slot while a file is sent: the gauge follows GlobalController::uploadPercent.
Item {
    id: area
    objectName: "uploadingImageArea"

    readonly property GlobalController globalController: AppControllers.global
    property real percent: globalController ? globalController.uploadPercent : 0

    implicitWidth: 136
    implicitHeight: 136

    CircularGauge {
        anchors.centerIn: parent
        value: area.percent
    }
}
