pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// "OPD Register": the payments received in a date range, a shift and a cabin, with their count and total in
// the filter drawer and the selection saved as a spreadsheet from there.
Page {
    id: page
    objectName: "opdRegisterPage"

    required property OpdRegisterController controller

    ListScreenFrame {
        id: frame
        anchors.fill: parent
        controller: page.controller
        floatingAction: "filter"
        filterEdge: Qt.RightEdge

        pages: [
            MyTab1DisplayArea {
                tab: page.controller.tab1State
                showSearch: false
                delegate: PaymentCell {}
            }
        ]

        filters: [
            DateRangeFilterField {
                range: page.controller.range
            },
            CabinFilterField {
                filter: page.controller.cabin
            },
            FilterDropDown {
                name: "filter1Shift"
                label: "Shift"
                model: page.controller.shiftItems
                value: page.controller.shiftFilter
                onChosen: shift => page.controller.chooseShift(shift)
            },
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.colors.outlineVariant
            },
            Label {
                objectName: "registerCount"
                Layout.fillWidth: true
                text: "Total Count : " + page.controller.registerCount
                textFormat: Text.PlainText
            },
            Label {
                objectName: "registerTotal"
                Layout.fillWidth: true
                text: "Total : " + page.controller.registerTotal
                textFormat: Text.PlainText
                font.bold: true
            },
            BusyIndicator {
                objectName: "registerLoading"
                visible: page.controller.tab1State.isLoading
                running: visible
                Layout.alignment: Qt.AlignHCenter
            },
            Button {
                id: downloadButton
                objectName: "downloadExcel"
                visible: !page.controller.tab1State.isLoading
                enabled: !page.controller.isExporting
                Layout.fillWidth: true
                text: "Download Excel"
                Material.background: Theme.colors.secondaryContainer
                Accessible.name: text
                contentItem: RowLayout {
                    spacing: Theme.sizes.gap
                    Item { Layout.fillWidth: true }
                    Text {
                        text: "\uf1c3" // font awesome "file-excel-o"
                        font.family: AppEnvironment.iconFamily("FontAwesome")
                        font.pixelSize: Theme.sizes.icon
                        color: downloadButton.enabled ? Theme.colors.onSecondaryContainer : Theme.colors.inactive
                        Accessible.ignored: true
                    }
                    Text {
                        text: downloadButton.text
                        textFormat: Text.PlainText
                        font: downloadButton.font
                        color: downloadButton.enabled ? Theme.colors.onSecondaryContainer : Theme.colors.inactive
                    }
                    Item { Layout.fillWidth: true }
                }
                onClicked: page.controller.downloadExcel()
            }
        ]
    }
}
