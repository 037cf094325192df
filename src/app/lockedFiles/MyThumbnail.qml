import QtQuick

// A circular picture from an address, scaled to cover the circle, kept in the image cache.
Item {
    id: thumbnail

    property string source
    property real size: 40

    width: size
    height: size

    // Loads the picture; the canvas draws it inside the circle.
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
        onStatusChanged: circle.requestPaint()
    }

    Canvas {
        id: circle
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onPaint: {
            const context = getContext("2d")
            context.reset()
            if (picture.status !== Image.Ready || picture.implicitWidth <= 0 || picture.implicitHeight <= 0)
                return
            context.beginPath()
            context.arc(width / 2, height / 2, Math.min(width, height) / 2, 0, 2 * Math.PI)
            context.closePath()
            context.clip()
            // The middle square of the picture, scaled to the circle.
            const side = Math.min(picture.implicitWidth, picture.implicitHeight)
            context.drawImage(picture, (picture.implicitWidth - side) / 2, (picture.implicitHeight - side) / 2, side,
                              side, 0, 0, width, height)
        }
    }
}
