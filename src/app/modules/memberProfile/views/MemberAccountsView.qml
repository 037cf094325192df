import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// "Ledger": the entries of the profile's patient with the balance in the title; "Add New" records money
// received.
Page {
    id: page
    objectName: "memberAccountsPage"

    required property MemberAccountsController controller

    // Escape goes back like the back arrow, on the page on top (an open dialog takes its own Escape).
    Shortcut {
        sequences: ["Esc"]
        enabled: page.StackView.view === null || page.StackView.status === StackView.Active
        onActivated: Navigator.back()
    }

    ListScreenFrame {
        anchors.fill: parent
        controller: page.controller

        header: PrimaryToolBar {
            height: Theme.sizes.barHeight
            RowLayout {
                anchors.fill: parent
                anchors.rightMargin: Theme.sizes.margin
                spacing: Theme.sizes.gap
                ToolButton {
                    id: backButton
                    objectName: "ledgerBack"
                    text: "\u2190"
                    Accessible.name: "Back"
                    onClicked: Navigator.back()
                    FocusRing { shown: backButton.visualFocus; inset: 2; border.color: Theme.colors.onPrimary }
                }
                Label {
                    objectName: "ledgerTitle"
                    Layout.fillWidth: true
                    text: page.controller.pageTitle
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 12
                    font.pixelSize: Theme.sizes.titleText
                    font.bold: true
                    elide: Text.ElideRight
                }
                Item { implicitWidth: backButton.implicitWidth }
            }
        }

        pages: [
            SinglePageDisplayArea {
                tab: page.controller.tab1State
                delegate: LedgerEntryCell {}
            }
        ]
    }
}
