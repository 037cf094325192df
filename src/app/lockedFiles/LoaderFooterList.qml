import QtQuick
import QtQuick.Controls
import Mivora

// A list with a loader row at its end while `showLoader` holds (more rows to come). The row is declared here,
// in a file whose components are not bound to their document, so the list can build it in its own context:
// a list's header or footer declared in a bound document is never built.
ListView {
    property bool showLoader: false
    // The loader row's object name.
    property string loaderName: ""

    footer: Item {
        readonly property LoaderFooterList owner: ListView.view as LoaderFooterList
        objectName: owner ? owner.loaderName : ""
        width: owner ? owner.width : 0
        height: visible ? Theme.sizes.loaderRow : 0
        visible: owner !== null && owner.showLoader
        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
            Accessible.name: "Loading"
        }
    }
}
