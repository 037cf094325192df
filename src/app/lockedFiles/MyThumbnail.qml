import QtQuick
import Qt5Compat.GraphicalEffects

// A circular picture from an address, scaled to cover the circle, kept in the image cache.
Item {
    id: thumbnail

    property string source
    property real size: 40

    width: size
    height: size

    Image {
        id: picture
        objectName: "thumbnailImage"
        anchors.fill: parent
        source: thumbnail.source
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: true
        sourceSize.width: thumbnail.size * 2
        sourceSize.height: thumbnail.size * 2
        visible: false
    }
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: width / 2
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        source: picture
        maskSource: mask
    }
}
