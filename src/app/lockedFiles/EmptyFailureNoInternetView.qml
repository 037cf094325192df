import QtQuick
import QtQuick.Controls
import Qt.labs.lottieqt
import Mivora

// A centred message with a looping animation: the offline and the empty views of the list areas.
Flickable {
    id: view

    property string title
    property string text
    // A path among the application's assets, e.g. "assets/lottie/empty_lottie.json".
    property string animationAsset
    // The inks of the title and the text; a view on another ground than the page's gives its own.
    property color titleColor: Theme.colors.onBackground
    property color textColor: Theme.colors.onSurfaceVariant

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight)
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.DragOverBounds
    clip: true

    Column {
        id: column
        x: 16
        width: view.width - 32
        y: Math.max(0, (view.height - implicitHeight) / 2)
        spacing: 0

        // The picture exists only while the view shows: a hidden one (another tab, a closed drawer) would still
        // have the window draw each of its frames.
        Loader {
            id: picture
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            height: 160
            active: view.visible
            sourceComponent: LottieAnimation {
                objectName: "messageAnimation"
                loops: LottieAnimation.Infinite
                autoPlay: true
            }
        }
        Binding {
            target: picture.item
            property: "source"
            value: view.animationAsset ? AppEnvironment.assetUrl(view.animationAsset) : ""
            restoreMode: Binding.RestoreNone
        }
        Item { width: 1; height: 10 }
        Label {
            objectName: "messageTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: view.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 16
            color: view.titleColor
        }
        Item { width: 1; height: 4 }
        Label {
            objectName: "messageText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: view.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: view.textColor
        }
        Item { width: 1; height: 8 }
    }
}
