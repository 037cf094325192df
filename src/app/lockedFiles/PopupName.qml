import QtQuick
import QtQuick.Templates as T

// The name a screen reader says for a pop-up (a dialog, sheet, drawer or open list): its item takes no name of
// its own, and Accessible cannot be set on the pop-up itself.
Binding {
    id: naming

    required property T.Popup popup
    property string name

    target: naming.popup.contentItem.parent.Accessible
    property: "name"
    value: naming.name
}
