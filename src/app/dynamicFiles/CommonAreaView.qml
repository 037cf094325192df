import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// The common form page: the owner's form on a 12-column grid, Save floating at the bottom right, and in
// "EDIT" mode the delete button in the app bar.
Page {
    id: page
    objectName: "commonAreaPage"

    readonly property var controller: Registry.find("CommonAreaController")
    readonly property var global: Registry.find("GlobalController")
    readonly property var form: controller ? controller.formFields : null
    readonly property bool saving: global ? global.isSaving : true

    // Span of a cell (1 OnePart ... 4 FourPart) out of 12 columns at this width.
    function span(part, width) {
        if (width < 596 || part <= 1)
            return 12
        if (width < 897)
            return 6
        return part === 2 ? 6 : (part === 3 ? 4 : 3)
    }

    function save() {
        page.forceActiveFocus()
        controller.commonButtonClick()
    }

    background: Rectangle { color: Theme.colors.background }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: 0
            ToolButton {
                objectName: "commonAreaBack"
                text: "\u2190"
                Accessible.name: "Back"
                onClicked: Navigator.back()
            }
            Label {
                objectName: "commonAreaTitle"
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: page.controller ? page.controller.pageTitle : ""
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                font.pixelSize: 20
                maximumLineCount: 1
            }
            Rectangle {
                visible: page.controller ? page.controller.deleteVisible : false
                Layout.preferredWidth: parent.height
                Layout.fillHeight: true
                color: Material.color(Material.Red)
                ToolButton {
                    objectName: "commonAreaDelete"
                    anchors.fill: parent
                    text: "\u2715"
                    Accessible.name: "Delete Data"
                    ToolTip.visible: hovered
                    ToolTip.text: "Delete Data"
                    Material.foreground: "white"
                    onClicked: page.controller.askDelete()
                }
            }
            Item {
                visible: !(page.controller && page.controller.deleteVisible)
                Layout.preferredWidth: parent.height
            }
        }
    }

    // A tap outside the fields takes the focus from them.
    TapHandler {
        onTapped: page.forceActiveFocus()
    }

    Flickable {
        id: flick
        objectName: "commonAreaFlick"
        anchors.fill: parent
        anchors.margins: 8
        contentWidth: width
        contentHeight: grid.height + 80
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds

        Flow {
            id: grid
            width: flick.width
            Repeater {
                model: page.form ? page.form.fields : []
                delegate: FormFieldView {
                    required property var modelData
                    field: modelData
                    width: grid.width * page.span(field.kind === "heading" ? 1 : field.part, page.width) / 12
                    onFocusWanted: {
                        const top = mapToItem(grid, 0, 0).y
                        flick.contentY = Math.max(0, Math.min(top, flick.contentHeight - flick.height))
                    }
                }
            }
        }
    }

    RoundButton {
        id: saveButton
        objectName: "commonAreaSave"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 56
        height: 56
        enabled: !page.saving
        highlighted: true
        text: page.saving ? "" : "\u2714"
        font.pixelSize: 22
        Accessible.name: "Save"
        ToolTip.visible: hovered
        ToolTip.text: "Save"
        onClicked: page.save()
        BusyIndicator {
            anchors.centerIn: parent
            width: 32
            height: 32
            running: page.saving
            visible: page.saving
            Material.accent: "white"
        }
    }
}
