import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// A drop-down of records that filters as you type. Entries are maps {id, searchValue, mainValue, subText};
// `items` is an array of them or a list model with get(row) and rowCount(). The field shows the chosen
// entry's mainValue; the list shows mainValue with subText as a second line. The list opens with its search box
// as a dialog (500 wide, at most 600 high) on a desktop-wide window and as a bottom sheet (at most 500 high) on
// a narrower one. A clearable drop-down empties again by its clear button or Delete.
Item {
    id: dropDown

    property var items: []
    property var selectedItem: null
    property string label
    // What the empty field shows; its label when there is no hint.
    property string hint
    // What the empty search box shows.
    property string placeholderText: "Search"
    property bool clearable: false
    // Shown and read, never changed: no list, no clear button, not a Tab stop.
    property bool locked: false
    readonly property bool asDialog: Responsive.isDesktop
    readonly property string selectedId: selectedItem ? (selectedItem.id || "") : ""
    readonly property alias query: search.text
    property var filtered: []
    // The filtered entries with whether each is the chosen one, as the list's rows draw them.
    readonly property var rows: dropDown.filtered.map(entry => ({ entry: entry,
                                                                 chosen: dropDown.selectedId !== ""
                                                                         && entry.id === dropDown.selectedId }))

    signal picked(var item)
    signal cleared()

    implicitWidth: 280
    implicitHeight: field.implicitHeight

    function allItems() {
        if (!items)
            return []
        if (Array.isArray(items))
            return items
        const out = []
        if (items.rowCount !== undefined && items.get !== undefined) {
            const count = items.rowCount()
            for (let row = 0; row < count; ++row)
                out.push(items.get(row))
        } else if (items.length !== undefined) {
            for (let i = 0; i < items.length; ++i)
                out.push(items[i])
        }
        return out
    }
    function refilter() {
        const query = search.text
        filtered = allItems().filter(entry => SharedControls.searchFilter(entry, query))
        list.currentIndex = filtered.length > 0 ? 0 : -1
    }
    function choose(entry) {
        selectedItem = entry
        popup.close()
        field.forceActiveFocus()
        picked(entry)
    }
    function clear() {
        if (!dropDown.clearable || !dropDown.enabled || dropDown.locked || !dropDown.selectedItem)
            return
        selectedItem = null
        field.forceActiveFocus()
        cleared()
    }
    function open() {
        if (dropDown.locked)
            return
        search.text = ""
        refilter()
        popup.open()
    }

    TextField {
        id: field
        objectName: "dropDownField"
        placeholderTextColor: Theme.colors.onSurfaceVariant
        anchors.left: parent.left
        anchors.right: parent.right
        readOnly: true
        activeFocusOnTab: !dropDown.locked || activeFocus
        color: dropDown.locked ? Theme.colors.onSurfaceVariant : Material.foreground
        placeholderText: dropDown.hint.length > 0 ? dropDown.hint : (dropDown.locked ? "-" : dropDown.label)
        text: dropDown.selectedItem ? dropDown.selectedItem.mainValue : ""
        rightPadding: clearButton.visible ? 72 : 36
        Accessible.name: dropDown.label
        // Picked, never typed in: read-only as the text box it is; editable while the list can change it.
        Accessible.readOnly: true
        Accessible.editable: !dropDown.locked
        Keys.onReturnPressed: dropDown.open()
        Keys.onSpacePressed: dropDown.open()
        Keys.onDownPressed: dropDown.open()
        Keys.onDeletePressed: dropDown.clear()
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Backspace && dropDown.clearable && dropDown.selectedItem) {
                dropDown.clear()
                event.accepted = true
            }
        }

        TapHandler { onTapped: dropDown.open() }

        ToolButton {
            id: clearButton
            objectName: "dropDownClear"
            anchors.right: parent.right
            anchors.rightMargin: 36
            anchors.verticalCenter: parent.verticalCenter
            visible: dropDown.clearable && dropDown.enabled && !dropDown.locked && dropDown.selectedItem !== null
            width: 36
            height: 36
            padding: 0
            text: "\ue5cd"
            font.family: AppEnvironment.iconFamily("MaterialIcons")
            font.pixelSize: 20
            focusPolicy: Qt.NoFocus
            Accessible.name: "Clear " + dropDown.label
            ToolTip.visible: hovered
            ToolTip.text: "Clear"
            onClicked: dropDown.clear()
        }
        Binding {
            target: field.background
            property: "visible"
            value: !dropDown.locked
        }
        Text {
            visible: !dropDown.locked
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: "\ue5c5"
            font.family: AppEnvironment.iconFamily("MaterialIcons")
            font.pixelSize: 24
            color: Theme.colors.onSurfaceVariant
            Accessible.ignored: true
        }
    }

    Popup {
        id: popup
        objectName: "dropDownPopup"
        readonly property real contentNeed: search.implicitHeight + list.contentHeight + 4 + topPadding + bottomPadding
        readonly property real room: parent ? parent.height : 0
        parent: Overlay.overlay
        modal: true
        Overlay.modal: Scrim {}
        focus: true
        padding: 8
        // The size it opened with stays while it is open: the search box does not move as the list narrows.
        property real openHeight: -1
        width: parent ? (dropDown.asDialog ? Math.min(500, parent.width - 32) : parent.width) : 0
        height: openHeight >= 0 ? Math.min(openHeight, room - 32)
                                : Math.min(contentNeed, dropDown.asDialog ? 600 : 500, room - 32)
        x: parent ? (dropDown.asDialog ? (parent.width - width) / 2 : 0) : 0
        y: dropDown.asDialog ? (room - height) / 2 : room - height
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onOpened: {
            openHeight = height
            search.forceActiveFocus()
        }
        onClosed: openHeight = -1
        PopupName { popup: popup; name: dropDown.label }
        background: Rectangle {
            color: Material.dialogColor
            radius: dropDown.asDialog ? 8 : 16
            // A sheet is square at the window's bottom edge.
            Rectangle {
                visible: !dropDown.asDialog
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 16
                color: parent.color
            }
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 4

            TextField {
                id: search
                objectName: "dropDownSearch"
                placeholderTextColor: Theme.colors.onSurfaceVariant
                placeholderText: dropDown.placeholderText
                Accessible.name: dropDown.placeholderText
                Layout.fillWidth: true
                onTextEdited: dropDown.refilter()
                Keys.onDownPressed: list.incrementCurrentIndex()
                Keys.onUpPressed: list.decrementCurrentIndex()
                Keys.onReturnPressed: if (list.currentIndex >= 0) dropDown.choose(dropDown.filtered[list.currentIndex])
                Keys.onEscapePressed: popup.close()
            }
            ListView {
                id: list
                objectName: "dropDownList"
                clip: true
                model: dropDown.rows
                Layout.fillWidth: true
                Layout.fillHeight: true
                keyNavigationWraps: false

                // Rows draw only; a tap on the list picks the row under it.
                TapHandler {
                    onTapped: eventPoint => {
                        const row = list.indexAt(eventPoint.position.x + list.contentX,
                                                 eventPoint.position.y + list.contentY)
                        if (row >= 0)
                            dropDown.choose(dropDown.filtered[row])
                    }
                }

                delegate: Item {
                    id: row
                    required property var modelData
                    required property int index
                    readonly property bool chosen: row.modelData.chosen
                    // The row Enter would pick is filled with the primary colour, which stands out from the list
                    // in both themes; the chosen one is white with a primary border.
                    readonly property bool current: row.ListView.isCurrentItem
                    objectName: "dropDownRow-" + index
                    width: ListView.view.width
                    implicitHeight: rowText.implicitHeight + 16
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.modelData.entry.mainValue

                    Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        radius: 5
                        color: row.current ? Theme.colors.primary : row.chosen ? "white" : "transparent"
                        border.width: row.chosen && !row.current ? 1 : 0
                        border.color: Theme.colors.primary
                    }
                    Column {
                        id: rowText
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        Label {
                            objectName: "dropDownRowTitle"
                            text: row.modelData.entry.mainValue
                            textFormat: Text.PlainText
                            color: row.current ? Theme.colors.onPrimary : row.chosen ? "black" : Theme.colors.onSurface
                            width: parent.width
                            elide: Text.ElideRight
                        }
                        Label {
                            text: row.modelData.entry.subText || ""
                            visible: text.length > 0
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: row.current ? Theme.colors.onPrimary : row.chosen ? Theme.colors.muted
                                                                                     : Theme.colors.onSurfaceVariant
                            width: parent.width
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
