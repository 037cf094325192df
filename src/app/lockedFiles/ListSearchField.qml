import QtQuick
import QtQuick.Controls
import Mivora

// The search field of the list areas: "Search..." with a search icon in front, a filled background and no
// autocorrection. Every edit is stored (`textStored`); Enter submits. Typing alone never fetches. The text stays
// within what the server takes of a search pattern: an edit that would pass it keeps only what fits of its new
// part, as a field with a maximum length does.
TextField {
    id: field
    placeholderTextColor: Theme.colors.onSurfaceVariant

    property string initialText
    signal textStored(string text)
    signal submitted()

    placeholderText: "Search..."
    leftPadding: Theme.sizes.icon + 2 * Theme.sizes.gap
    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    selectByMouse: true
    Accessible.name: "Search"

    // The text before the latest edit.
    property string fitted

    Component.onCompleted: {
        text = SharedControls.fitSearchEdit("", initialText)
        fitted = text
    }
    onTextEdited: {
        const kept = SharedControls.fitSearchEdit(fitted, text)
        if (kept !== text) {
            // The cursor stays after what was put in, before the rest of the text.
            const after = text.length - cursorPosition
            text = kept
            cursorPosition = Math.max(0, kept.length - after)
        }
        fitted = text
        textStored(text)
    }
    onAccepted: submitted()

    Text {
        anchors.left: parent.left
        anchors.leftMargin: Theme.sizes.gap
        anchors.verticalCenter: parent.verticalCenter
        text: "\ue8b6" // material "search"
        font.family: AppEnvironment.iconFamily("MaterialIcons")
        font.pixelSize: Theme.sizes.icon
        color: Theme.colors.onSurfaceVariant
        Accessible.ignored: true
    }

    background: Rectangle {
        implicitHeight: Theme.sizes.control
        radius: Theme.sizes.radius
        color: Theme.colors.surfaceVariant
        border.width: field.activeFocus ? 2 : 0
        border.color: Theme.colors.primary
    }
}
