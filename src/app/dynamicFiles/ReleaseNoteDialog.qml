import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The release note of a new version, shown once the global controller asks; only "Okay" closes it.
Dialog {
    id: dialog
    objectName: "releaseNoteDialog"

    property string note

    modal: true
    Overlay.modal: Scrim {}
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent

    header: Label {
        objectName: "releaseNoteTitle"
        text: dialog.title
        textFormat: Text.PlainText
        font.bold: true
        font.pixelSize: 18
        padding: 16
    }

    ColumnLayout {
        spacing: 12
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.colors.outlineVariant
        }
        Label {
            objectName: "releaseNoteText"
            text: dialog.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            Layout.preferredWidth: 250
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "releaseNoteOkay"
            text: "Okay"
            onClicked: dialog.accept()
        }
    }

    onAccepted: AppControllers.global.acknowledgeReleaseNote()

    Connections {
        target: AppControllers.global
        function onReleaseNoteRequested(title, message) {
            dialog.title = title
            dialog.note = message
            dialog.open()
        }
    }
}
