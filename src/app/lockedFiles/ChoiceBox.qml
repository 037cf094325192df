pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Mivora

// A drop-down whose open list fills its highlighted row with the primary colour and draws it in its ink, as the
// row menus do: the style's own highlight is a faint grey that falls short of 3:1 against the list in both
// themes. The chosen row's label is bold.
ComboBox {
    id: box

    // The text shown in the box says the box's name, and is said to be typed in only where the box is editable.
    contentItem.Accessible.name: box.Accessible.name
    contentItem.Accessible.readOnly: !box.editable
    contentItem.Accessible.editable: box.editable
    PopupName { popup: box.popup; name: box.Accessible.name }

    // The ring follows the drawn box, inside the style's insets: around the whole item it reached into the
    // label above.
    FocusRing {
        id: boxRing
        shown: box.visualFocus
        anchors.topMargin: box.topInset + boxRing.inset
        anchors.bottomMargin: box.bottomInset + boxRing.inset
    }

    // The open list alone holds rows: a closed list gives its rows back, so that no row is left to be torn down
    // with the box. Rows torn down with it while the accessibility bridge reported their hiding ended the program.
    Binding {
        target: box.popup.contentItem
        property: "model"
        value: box.popup.visible ? box.delegateModel : null
    }

    delegate: MenuItem {
        id: row
        required property int index
        required property var model

        width: ListView.view ? ListView.view.width : implicitWidth
        text: box.textRole ? (Array.isArray(box.model) ? row.model.modelData[box.textRole] : row.model[box.textRole])
                           : row.model.modelData
        highlighted: box.highlightedIndex === row.index
        hoverEnabled: box.hoverEnabled
        Accessible.name: row.text

        background: Rectangle {
            implicitWidth: 200
            implicitHeight: 48
            color: row.highlighted ? Theme.colors.primary : "transparent"
        }
        contentItem: Label {
            text: row.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.bold: box.currentIndex === row.index
            color: row.highlighted ? Theme.colors.onPrimary : Theme.colors.onSurface
        }
    }
}
