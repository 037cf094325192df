import QtQuick
import Mivora

// A picture that zooms by pinch, wheel and double tap. Kept scales lie between 0.9 and 3.0; a pinch may reach
// 0.7 to 3.5 and springs back on release. A double tap zooms to 2.0 from exactly 1.0, else back to 1.0,
// keeping the tapped point in place, over 200 ms; one double-tap animation runs at a time in the whole app.
Item {
    id: root
    objectName: "zoomDoubleTapImage"

    property string source
    readonly property real minimumScale: 0.9
    readonly property real maximumScale: 3.0
    readonly property alias zoomScale: picture.scale
    readonly property real windowWidth: Window.width

    width: windowWidth > 1000 ? windowWidth / 2 : windowWidth
    height: width
    clip: true

    // The point kept in place while the double-tap animation runs: in the view and in the picture.
    property point anchorInView
    property point anchorInPicture
    property real animatedScale: 1

    function placeAround(viewPoint, picturePoint, newScale) {
        picture.scale = newScale
        picture.x = viewPoint.x - picturePoint.x * newScale
        picture.y = viewPoint.y - picturePoint.y * newScale
    }
    function pictureAt(viewPoint) {
        return Qt.point((viewPoint.x - picture.x) / picture.scale, (viewPoint.y - picture.y) / picture.scale)
    }
    // Another picture's double tap stops this one's animation.
    Connections {
        target: SharedControls
        function onZoomingImageChanged() {
            if (SharedControls.zoomingImage !== root)
                zoomAnimation.stop()
        }
    }
    function doubleTapAt(viewPoint) {
        const current = picture.scale
        zoomAnimation.stop()
        SharedControls.zoomingImage = root
        anchorInView = viewPoint
        anchorInPicture = pictureAt(viewPoint)
        zoomAnimation.from = current
        zoomAnimation.to = current === 1.0 ? 2.0 : 1.0
        zoomAnimation.start()
    }
    function springBack() {
        const kept = Math.max(minimumScale, Math.min(maximumScale, picture.scale))
        if (kept === picture.scale)
            return
        doubleTapCentre(kept)
    }
    function doubleTapCentre(target) {
        anchorInView = Qt.point(width / 2, height / 2)
        anchorInPicture = pictureAt(anchorInView)
        zoomAnimation.stop()
        zoomAnimation.from = picture.scale
        zoomAnimation.to = target
        zoomAnimation.start()
    }

    onAnimatedScaleChanged: if (zoomAnimation.running) placeAround(anchorInView, anchorInPicture, animatedScale)

    NumberAnimation {
        id: zoomAnimation
        target: root
        property: "animatedScale"
        duration: 200
        easing.type: Easing.OutCubic
        onStopped: if (SharedControls.zoomingImage === root) SharedControls.zoomingImage = null
    }

    Image {
        id: picture
        objectName: "zoomPicture"
        width: root.width
        height: root.height
        transformOrigin: Item.TopLeft
        source: root.source
        asynchronous: true
        cache: true
        fillMode: Image.PreserveAspectFit
        Accessible.role: Accessible.Graphic
        Accessible.name: "Zoomable image"
    }

    PinchHandler {
        id: pinch
        target: picture
        minimumScale: 0.7
        maximumScale: 3.5
        onActiveChanged: if (!active) root.springBack()
    }
    DragHandler {
        target: picture
        enabled: picture.scale > 1.0
    }
    WheelHandler {
        onWheel: event => {
            const factor = event.angleDelta.y > 0 ? 1.1 : 1 / 1.1
            const next = Math.max(root.minimumScale, Math.min(root.maximumScale, picture.scale * factor))
            const point = Qt.point(event.x, event.y)
            root.placeAround(point, root.pictureAt(point), next)
        }
    }
    TapHandler {
        onDoubleTapped: eventPoint => root.doubleTapAt(eventPoint.position)
    }
}
