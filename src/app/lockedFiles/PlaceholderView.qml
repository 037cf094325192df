import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The page of every screen that is not built yet; it shows the screen's title, given when it is built.
Page {
    id: page
    objectName: "placeholderPage"

    background: Rectangle { color: Theme.colors.background }

    header: PrimaryToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "placeholderBack"
                text: "\u2190"
                Accessible.name: "Back"
                visible: Navigator.depth > 1
                onClicked: Navigator.back()
            }
            Label {
                objectName: "placeholderTitle"
                Layout.fillWidth: true
                text: page.title
                textFormat: Text.PlainText
                elide: Label.ElideRight
            }
        }
    }

    Label {
        anchors.centerIn: parent
        text: "This screen is not available yet."
        textFormat: Text.PlainText
        color: Theme.colors.onSurfaceVariant
    }
}
