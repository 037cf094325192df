import QtQuick
import QtQuick.Controls
import Mivora

// One row of the side menu: marker bar, icon and title; hover and the active screen change its look.
AbstractButton {
    id: row

    property DashboardController controller
    property string title
    property string glyph
    property string family
    property string displayArea: "Side"
    // Re-read the controller's marks whenever they change.
    readonly property bool active: controller.activeSideTitle === title
    readonly property bool hovering: controller.hoveredSideTitle === title

    // After the controller has been told: lets the tree fold a parent row.
    FocusRing { shown: row.visualFocus; inset: 2; border.color: Theme.colors.onSecondary }

    signal chosen()

    objectName: "sideRow_" + title
    height: 48
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.MenuItem
    Accessible.name: title
    function choose() {
        controller.globalRoutingControls(title)
        chosen()
    }
    onClicked: choose()
    onHoveredChanged: controller.onHover(hovered ? title : "not hovering")
    Keys.onReturnPressed: choose()
    Keys.onEnterPressed: choose()

    background: Rectangle {
        color: row.hovering ? Theme.colors.primary : "transparent"
        border.width: row.visualFocus ? 1 : 0
        border.color: Theme.colors.onSecondary
        Rectangle {
            anchors.top: parent.top
            width: parent.width
            height: 1
            color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
        }
    }

    contentItem: Row {
        spacing: 0
        Rectangle {
            width: 6
            height: 40
            anchors.verticalCenter: parent.verticalCenter
            objectName: "sideMarker"
            color: (row.hovering || row.active) ? Theme.colors.sideMarker : "transparent"
        }
        Item {
            width: (row.displayArea === "Sub" ? 16 : 0)
                   + (Responsive.isExtraLargeScreen ? 20 : (Responsive.isLargeScreen ? 10 : 2))
            height: 1
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            horizontalAlignment: Text.AlignHCenter
            text: row.glyph
            font.family: AppEnvironment.iconFamily(row.family)
            font.pixelSize: row.displayArea === "Sub" ? 20 : 25
            color: row.active ? Theme.colors.onSecondary : Theme.colors.secondaryContainer
        }
        Item { width: 6; height: 1 }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - x - 8
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 15
            font.bold: row.active
            color: row.active ? Theme.colors.onSecondary : Theme.colors.secondaryContainer
        }
    }
}
