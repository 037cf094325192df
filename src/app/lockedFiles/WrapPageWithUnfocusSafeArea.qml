import QtQuick

// Wraps a page's content: a tap on an empty part of it takes the keyboard focus away from any field.
Item {
    id: area
    objectName: "unfocusArea"

    default property alias content: holder.data

    TapHandler {
        onTapped: area.forceActiveFocus()
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
