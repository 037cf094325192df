pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// "Pharmacy": the visits whose medicine is to be handed out, "topd" visits last. The "Options" button opens
// upwards onto "Clear All" and "Filter" (the cabin filter at the end edge). A tap on a visit clears it.
Page {
    id: page
    objectName: "clinicPharmacyPage"

    required property ClinicPharmacyController controller
    readonly property GlobalController global: AppControllers.global

    ListScreenFrame {
        id: frame
        anchors.fill: parent
        controller: page.controller
        floatingAction: ""
        ownFloatingButton: true
        filterEdge: Qt.RightEdge

        pages: [
            MyTab1DisplayArea {
                tab: page.controller.tab1State
                showSearch: false
                delegate: ClinicPharmacyCell {}
            }
        ]

        filters: [
            CabinFilterField { filter: page.controller.cabin }
        ]
    }

    // The speed dial: its actions stand above it while it is open.
    ColumnLayout {
        objectName: "pharmacyOptions"
        anchors.right: parent.right
        anchors.bottom: optionsButton.top
        anchors.margins: Theme.sizes.margin
        visible: optionsButton.checked
        spacing: Theme.sizes.gap

        FilledButton {
            objectName: "pharmacyClearAll"
            Layout.alignment: Qt.AlignRight
            text: "Clear All"
            fill: Theme.colors.danger
            ink: "white"
            onClicked: {
                optionsButton.checked = false
                page.controller.clearAll()
            }
        }
        FilledButton {
            objectName: "pharmacyFilter"
            Layout.alignment: Qt.AlignRight
            text: "Filter"
            fill: Theme.colors.indigo
            ink: "white"
            onClicked: {
                optionsButton.checked = false
                frame.filterDrawer.open()
            }
        }
    }

    RoundButton {
        id: optionsButton
        objectName: "pharmacyOptionsButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.sizes.margin
        width: Theme.sizes.floatingButton
        height: Theme.sizes.floatingButton
        checkable: true
        text: checked ? "\ue5cd" : "\ue5d4" // material "close", "more_vert"
        font.family: AppEnvironment.iconFamily("MaterialIcons")
        font.pixelSize: Theme.sizes.icon
        Accessible.name: "Options"
        // Not while open: the tip would lie over the "Filter" action above the button.
        ToolTip.visible: hovered && !checked
        ToolTip.text: "Options"
        background: Rectangle {
            radius: width / 2
            color: optionsButton.down ? Theme.colors.primaryContainer : Theme.colors.primary
        }
        contentItem: Item {
            Text {
                anchors.fill: parent
                visible: !page.global.isSaving
                text: optionsButton.text
                font: optionsButton.font
                color: optionsButton.down ? Theme.colors.onPrimaryContainer : Theme.colors.onPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
            // While a clear is on its way the face is a progress ring.
            BusyIndicator {
                objectName: "pharmacySaving"
                anchors.centerIn: parent
                width: parent.width
                height: parent.height
                running: page.global.isSaving
                visible: running
                Material.accent: Theme.colors.onPrimary
            }
        }
        FocusRing { shown: optionsButton.visualFocus; radius: width / 2 }
    }

    // A button filled with its own colour, its text in the matching ink.
    component FilledButton: Button {
        id: filled
        property color fill
        property color ink

        background: Rectangle {
            implicitWidth: 96
            implicitHeight: 40
            radius: Theme.sizes.radius
            color: filled.fill
            opacity: filled.down ? 0.8 : 1
            FocusRing { shown: filled.visualFocus; radius: Theme.sizes.radius }
        }
        contentItem: Label {
            text: filled.text
            textFormat: Text.PlainText
            color: filled.ink
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
