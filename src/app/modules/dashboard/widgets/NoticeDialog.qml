import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The queued notice on screen: "ACTION REQUIRED", the message and "Okay". Only "Okay" closes it.
Dialog {
    id: dialog
    objectName: "noticeDialog"

    property DashboardController controller

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    Overlay.modal: Scrim {}
    closePolicy: Popup.NoAutoClose
    visible: controller ? controller.noticeOpen : false

    header: Label {
        text: "ACTION REQUIRED"
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: 18
        padding: 16
        bottomPadding: 8
    }

    contentItem: ColumnLayout {
        spacing: 12
        Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(0.5, 0.5, 0.5, 0.4) }
        Label {
            objectName: "noticeMessage"
            Layout.preferredWidth: 250
            text: dialog.controller ? dialog.controller.noticeMessage : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }

    footer: RowLayout {
        Item { Layout.fillWidth: true }
        Button {
            objectName: "noticeOkay"
            text: "Okay"
            flat: true
            Accessible.name: text
            Layout.rightMargin: 8
            onClicked: dialog.controller.acknowledgeNotice()
        }
    }
    onOpened: contentItem.forceActiveFocus()
}
