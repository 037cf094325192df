import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// The 40-unit bar at the foot of an account page: a text on the left (or a left button), a text button on
// the right.
ToolBar {
    id: bar
    objectName: "accountFooter"

    property string leftText: ""
    property bool leftIsButton: false
    property string rightText: ""
    signal leftClicked()
    signal rightClicked()

    height: 40
    background: Rectangle { color: Theme.colors.surfaceVariant }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        Label {
            visible: !bar.leftIsButton && bar.leftText.length > 0
            text: bar.leftText
            textFormat: Text.PlainText
            color: Theme.colors.onSurfaceVariant
        }
        Button {
            id: leftButton
            objectName: "footerLeft"
            FocusRing { shown: leftButton.visualFocus; inset: 2 }
            visible: bar.leftIsButton
            flat: true
            Layout.fillHeight: true
            topInset: 0
            bottomInset: 0
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.colors.primary
            text: bar.leftText
            onClicked: bar.leftClicked()
        }
        Item { Layout.fillWidth: true }
        Button {
            id: rightButton
            objectName: "footerRight"
            FocusRing { shown: rightButton.visualFocus; inset: 2 }
            visible: bar.rightText.length > 0
            flat: true
            Layout.fillHeight: true
            topInset: 0
            bottomInset: 0
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.colors.primary
            text: bar.rightText
            onClicked: bar.rightClicked()
        }
    }
}
