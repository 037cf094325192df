import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The release note of a new version, shown once the global controller asks; only "Okay" closes it. "Okay" takes
// the keyboard when it opens: Enter or Space presses it.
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
            id: okayButton
            objectName: "releaseNoteOkay"
            text: "Okay"
            Accessible.name: text
            onClicked: dialog.accept()
            FocusRing { shown: okayButton.visualFocus; inset: 2 }
        }
    }

    // Opened again, the dialog hands the focus back to "Okay" without a keyboard reason first: it is given one,
    // so that its ring shows.
    onOpened: {
        if (okayButton.activeFocus)
            okayButton.focusReason = Qt.TabFocusReason
        else
            okayButton.forceActiveFocus(Qt.TabFocusReason)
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
