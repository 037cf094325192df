pragma ComponentBehavior: Bound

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

    required property CommonAreaController controller
    readonly property GlobalController global: AppControllers.global
    readonly property var form: controller ? controller.formFields : null
    readonly property bool saving: global ? global.isSaving : true

    // Span of a cell (1 OnePart ... 4 FourPart) out of 12 columns at this width.
    readonly property int maxFormWidth: 1100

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
        Material.foreground: Theme.colors.onPrimary
        background: Rectangle { color: Theme.colors.primary }
        RowLayout {
            anchors.fill: parent
            spacing: 0
            ToolButton {
                id: backButton
                objectName: "commonAreaBack"
                text: "\u2190"
                Accessible.name: "Back"
                onClicked: Navigator.back()
                FocusRing { shown: backButton.visualFocus; inset: 2; border.color: Theme.colors.onPrimary }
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
                color: Theme.colors.onPrimary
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

    // Escape goes back like the back arrow. The keyboard starts at the first field once the page is up, unless the
    // person has put it in a field already (a click while the page came in).
    focus: true
    Keys.onEscapePressed: event => {
        event.accepted = true
        Navigator.back()
    }
    StackView.onActivated: {
        for (let item = page.Window.activeFocusItem; item; item = item.parent) {
            if (item === flick)
                return
        }
        const first = flick.nextItemInFocusChain(true)
        if (first)
            first.forceActiveFocus(Qt.TabFocusReason)
        else
            page.forceActiveFocus()
    }

    // Ctrl+S saves like the Save button, on the page on top only.
    Shortcut {
        sequences: ["Ctrl+S"]
        enabled: !page.saving && (page.StackView.view === null || page.StackView.status === StackView.Active)
        onActivated: page.save()
    }

    // A tap outside the fields takes the focus from them.
    TapHandler {
        onTapped: page.forceActiveFocus()
    }

    // The fields in sections: a heading with an icon starts a card holding the fields up to the next one.
    readonly property var sections: {
        const out = [{ card: null, fields: [] }]
        if (!form)
            return out
        const fields = form.fields
        for (let i = 0; i < fields.length; ++i) {
            const field = fields[i]
            if (field.kind === FormField.Heading && field.iconText.length > 0)
                out.push({ card: field, fields: [] })
            else
                out[out.length - 1].fields.push(field)
        }
        return out.filter(section => section.card !== null || section.fields.length > 0)
    }

    Flickable {
        id: flick
        objectName: "commonAreaFlick"
        anchors.fill: parent
        anchors.margins: 8
        contentWidth: width
        contentHeight: sectionColumn.height + 80
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds

        // The form keeps a readable width on wide windows, centred, clear of the save button at 1366 and wider.
        Column {
            id: sectionColumn
            width: Math.min(flick.width, page.maxFormWidth)
            x: (flick.width - width) / 2
            spacing: 12

            Repeater {
                model: page.sections
                delegate: Pane {
                    id: section
                    required property var modelData
                    readonly property var card: modelData.card
                    objectName: card ? "formCard_" + card.name : "formSection"
                    width: sectionColumn.width
                    padding: card ? 8 : 0
                    Material.elevation: card ? 2 : 0
                    background: Rectangle {
                        visible: section.card !== null
                        radius: 8
                        color: Theme.colors.surface
                        border.width: 1
                        border.color: Theme.colors.outlineVariant
                    }

                    Column {
                        width: parent.width
                        spacing: 4

                        RowLayout {
                            visible: section.card !== null
                            width: parent.width
                            spacing: 8
                            Text {
                                text: section.card ? section.card.iconText : ""
                                font.family: AppEnvironment.iconFamily(section.card && section.card.iconFamily
                                                                       ? section.card.iconFamily : "MaterialIcons")
                                font.pixelSize: 18
                                color: Theme.colors.primary
                                Accessible.ignored: true
                            }
                            Label {
                                objectName: section.card ? "cardTitle_" + section.card.name : "cardTitle"
                                Layout.fillWidth: true
                                text: section.card ? section.card.label : ""
                                textFormat: Text.PlainText
                                font.bold: true
                                font.pixelSize: 15
                                wrapMode: Text.Wrap
                            }
                        }
                        Rectangle {
                            visible: section.card !== null
                            width: parent.width
                            height: 1
                            color: Theme.colors.outlineVariant
                        }

                        Flow {
                            id: grid
                            width: parent.width
                            Repeater {
                                model: section.modelData.fields
                                delegate: FormFieldView {
                                    required property var modelData
                                    field: modelData
                                    width: grid.width * page.span(field.kind === FormField.Heading ? 1 : field.part,
                                                                  page.width) / 12
                                    onFocusWanted: {
                                        const top = mapToItem(sectionColumn, 0, 0).y
                                        flick.contentY = Math.max(0, Math.min(top, flick.contentHeight - flick.height))
                                    }
                                }
                            }
                        }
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
        background: Rectangle {
            radius: width / 2
            color: saveButton.down ? Theme.colors.primaryContainer : Theme.colors.primary
        }
        contentItem: Text {
            text: saveButton.text
            font: saveButton.font
            color: saveButton.down ? Theme.colors.onPrimaryContainer : Theme.colors.onPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        FocusRing { shown: saveButton.visualFocus; radius: width / 2 }
        BusyIndicator {
            anchors.centerIn: parent
            width: 32
            height: 32
            running: page.saving
            visible: page.saving
            Material.accent: Theme.colors.onPrimary
        }
    }
}
