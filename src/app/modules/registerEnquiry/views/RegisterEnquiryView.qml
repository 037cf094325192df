pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// "Register/Enquiry": the registered patients under the two-text search row, filtered by cabin and by
// registration date in the left drawer. "Add New" registers a patient; each row offers its actions.
Page {
    id: page
    objectName: "registerEnquiryPage"

    required property RegisterEnquiryController controller
    readonly property GlobalController global: AppControllers.global

    // While the clinic's lookup lists load, the screen is one progress indicator.
    BusyIndicator {
        objectName: "recordsLoading"
        anchors.centerIn: parent
        running: page.global.isRecordsLoading
        visible: running
    }

    ListScreenFrame {
        id: frame
        anchors.fill: parent
        visible: !page.global.isRecordsLoading
        controller: page.controller

        pages: [
            MyCustomTabDisplayArea {
                tab: page.controller.tab1State
                search: page.controller.search
                filterDrawer: frame.filterDrawer
                delegate: RegisterCell {}
            }
        ]

        filters: [
            CabinFilterField {
                filter: page.controller.cabin
            },
            FilterDropDown {
                name: "filter1DateType"
                label: "Show Data"
                model: page.controller.dateTypeItems
                value: page.controller.dateTypeFilter
                onChosen: dateType => page.controller.chooseDateType(dateType)
            },
            DateRangeFilterField {
                visible: page.controller.dateTypeFilter === "Date-Range"
                range: page.controller.range
            }
        ]
    }

    // The future and case appointment dialog of a row.
    Dialog {
        id: appointmentDialog
        objectName: "appointmentDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(500, page.width - 2 * Theme.sizes.margin)
        modal: true
        Overlay.modal: Scrim {}
        visible: page.controller.dialogKind !== ""
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: page.controller.closeDialog()

        contentItem: ColumnLayout {
            spacing: Theme.sizes.gap
            Repeater {
                model: page.controller.dialogForm ? page.controller.dialogForm.fields : []
                delegate: FormFieldView {
                    required property FormField modelData
                    Layout.fillWidth: true
                    field: modelData
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.sizes.gap
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "dialogCancel"
                    text: "Cancel"
                    flat: true
                    onClicked: page.controller.closeDialog()
                }
                AppointmentConfirmButton {
                    objectName: "dialogConfirm"
                    text: page.controller.dialogAction
                    busy: page.controller.isDialogSaving
                    onConfirmed: page.controller.confirmDialog()
                }
            }
        }
    }
}
