import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivora

// The appointment dialog's confirm. While its booking is on its way (`busy`) it is off and shows a progress ring
// in place of its text, keeping its size; off, it gives up the keyboard, which comes back to it when the dialog
// stays after the answer (a failure).
PrimaryButton {
    id: button

    required property bool busy
    property bool refocus: false
    property int refocusReason: Qt.OtherFocusReason

    signal confirmed()

    enabled: !busy
    onClicked: {
        refocus = activeFocus
        refocusReason = focusReason
        confirmed()
    }
    onEnabledChanged: {
        if (enabled && refocus && visible)
            forceActiveFocus(refocusReason)
        if (enabled)
            refocus = false
    }

    Binding {
        target: button.contentItem
        property: "opacity"
        value: 0
        when: button.busy
    }

    BusyIndicator {
        objectName: "dialogConfirmBusy"
        anchors.centerIn: parent
        width: button.height - 16
        height: width
        running: button.busy
        visible: running
        Material.accent: Theme.colors.primary
    }
}
