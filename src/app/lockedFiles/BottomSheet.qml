import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A modal sheet that slides up from the bottom of the window; a tap outside or Escape closes it.
Popup {
    id: sheet
    objectName: "bottomSheet"

    property string title
    default property alias content: body.data

    parent: Overlay.overlay
    modal: true
    Overlay.modal: Scrim {}
    focus: true
    x: 0
    width: parent ? parent.width : 0
    height: Math.min(parent ? parent.height * 0.9 : 0, column.implicitHeight + topPadding + bottomPadding)
    y: parent ? parent.height - height : 0
    padding: 16
    topPadding: 8
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    PopupName { popup: sheet; name: sheet.title }

    background: Rectangle {
        color: Material.dialogColor
        radius: 16
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 16
            color: parent.color
        }
    }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 0; duration: 150 }
    }

    Column {
        id: column
        width: parent.width
        spacing: 8

        Rectangle {
            width: 32
            height: 4
            radius: 2
            color: Material.hintTextColor
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Label {
            visible: sheet.title.length > 0
            text: sheet.title
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 16
        }
        Item {
            id: body
            width: parent.width
            height: childrenRect.height
        }
    }
}
