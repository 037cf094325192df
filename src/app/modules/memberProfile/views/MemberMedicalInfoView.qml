pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// "Before & After": the patient's before or after reports by day; "Add New" adds one with its image.
Page {
    id: page
    objectName: "memberMedicalInfoPage"

    required property MemberMedicalInfoController controller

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
                    objectName: "mediaBack"
                    text: "\u2190"
                    Accessible.name: "Back"
                    onClicked: Navigator.back()
                    FocusRing { shown: backButton.visualFocus; inset: 2; border.color: Theme.colors.onPrimary }
                }
                Label {
                    objectName: "mediaTitle"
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
            CustomSinglePageDisplayArea {
                tab: page.controller.tab1State
                groups: page.controller.mediaGroups
                delegate: ReportGroupCell {
                    controller: page.controller
                    onZoomRequested: source => zoom.show(source)
                }
            }
        ]
    }

    MediaZoomPopup { id: zoom }
}
