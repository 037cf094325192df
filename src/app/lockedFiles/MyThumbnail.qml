import QtQuick

// A circular picture from an address, scaled to cover the circle, kept in the image cache. The picture is cut
// round once as it loads ("image://round/"), so the thumbnail is one plain image.
Item {
    id: thumbnail

    property string source
    property real size: 40

    width: size
    height: size

    Image {
        objectName: "thumbnailImage"
        anchors.fill: parent
        source: thumbnail.source !== "" ? "image://round/" + encodeURIComponent(thumbnail.source) : ""
        asynchronous: true
        cache: true
        sourceSize.width: thumbnail.size * 2
        sourceSize.height: thumbnail.size * 2
    }
}
