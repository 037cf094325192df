pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// "Writing Pad": the patient's writing-pad images, newest first; each can be zoomed or deleted.
Page {
    id: page
    objectName: "memberTimelinePage"

    required property MemberTimelineController controller

    ListScreenFrame {
        anchors.fill: parent
        controller: page.controller
        floatingAction: ""

        header: PrimaryToolBar {
            height: Theme.sizes.barHeight
            RowLayout {
                anchors.fill: parent
                anchors.rightMargin: Theme.sizes.margin
                spacing: Theme.sizes.gap
                ToolButton {
                    id: backButton
                    objectName: "writingPadBack"
                    text: "\u2190"
                    Accessible.name: "Back"
                    onClicked: Navigator.back()
                    FocusRing { shown: backButton.visualFocus; inset: 2; border.color: Theme.colors.onPrimary }
                }
                Label {
                    objectName: "writingPadTitle"
                    Layout.fillWidth: true
                    text: page.controller.pageTitle
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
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
                delegate: WritingPadCell {
                    onZoomRequested: source => zoom.show(source)
                }
            }
        ]
    }

    MediaZoomPopup { id: zoom }
}
