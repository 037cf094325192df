import QtQuick
import QtQuick.Controls
import Mivora

// The search field of the list areas: "Search..." with a search icon in front, a filled background and no
// autocorrection. Every edit is stored (`textStored`); Enter submits. Typing alone never fetches.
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

    Component.onCompleted: text = initialText
    onTextEdited: textStored(text)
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
