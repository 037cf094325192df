import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// The one confirmation dialog, driven by DialogService: "Cancel" and the confirming action. Closing it in any
// other way answers "Cancel". Texts are taken when the dialog opens, so a closing dialog keeps its own.
Dialog {
    id: dialog
    objectName: "confirmDialog"

    property int pendingId: 0
    property string messageText: ""
    property string actionLabel: ""
    property bool destructive: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    modal: true
    Overlay.modal: Scrim {}
    closePolicy: Popup.CloseOnEscape
    Material.background: Theme.colors.surface

    function sync() {
        if (!DialogService.open || dialog.visible || dialog.pendingId !== 0)
            return
        dialog.pendingId = DialogService.requestId
        dialog.title = DialogService.title
        dialog.messageText = DialogService.message
        dialog.actionLabel = DialogService.actionText
        dialog.destructive = DialogService.destructive
        dialog.open()
    }

    function answer(accepted) {
        const id = dialog.pendingId
        dialog.pendingId = 0
        if (id !== 0)
            DialogService.answer(id, accepted)
        dialog.close()
    }

    // The confirming action is the default button: Enter presses it. Opened again, the dialog hands the focus
    // back to it without a keyboard reason first: it is given one, so that its ring shows.
    onOpened: {
        if (actionButton.activeFocus)
            actionButton.focusReason = Qt.TabFocusReason
        else
            actionButton.forceActiveFocus(Qt.TabFocusReason)
    }

    onClosed: {
        answer(false)
        syncSoon.start()
    }

    // The next question, if any, once this one has closed.
    Timer {
        id: syncSoon
        interval: 0
        onTriggered: dialog.sync()
    }

    Component.onCompleted: sync()

    Connections {
        target: DialogService
        function onCurrentChanged() { dialog.sync() }
    }

    // Without a message the dialog is only its title and buttons.
    topPadding: messageText.length > 0 ? 20 : 0
    bottomPadding: messageText.length > 0 ? 20 : 0
    // A layout leaves a hidden label out of its height.
    contentItem: ColumnLayout {
        spacing: 0
        Label {
            objectName: "confirmMessage"
            Layout.fillWidth: true
            text: dialog.messageText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            visible: text.length > 0
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            id: cancelButton
            objectName: "confirmCancel"
            text: "Cancel"
            flat: true
            Accessible.name: text
            onClicked: dialog.answer(false)
            FocusRing { shown: cancelButton.visualFocus; inset: 2 }
        }
        Button {
            id: actionButton
            objectName: "confirmAction"
            text: dialog.actionLabel
            flat: true
            Material.foreground: dialog.destructive ? Theme.colors.error : Theme.colors.primary
            Accessible.name: text
            onClicked: dialog.answer(true)
            Layout.rightMargin: 8
            FocusRing { shown: actionButton.visualFocus; inset: 2 }
        }
    }
}
