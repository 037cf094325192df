import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// A drop-down of records that filters as you type. Entries are maps {id, searchValue, mainValue, subText};
// `items` is an array of them or a list model with get(row) and rowCount(). The field shows the chosen
// entry's mainValue; the list shows mainValue with subText as a second line.
Item {
    id: dropDown

    property var items: []
    property var selectedItem: null
    property string label
    property string placeholderText: "Search"
    readonly property string selectedId: selectedItem ? (selectedItem.id || "") : ""
    readonly property alias query: search.text
    property var filtered: []

    signal picked(var item)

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
    function open() {
        search.text = ""
        refilter()
        popup.open()
    }

    TextField {
        id: field
        objectName: "dropDownField"
        anchors.left: parent.left
        anchors.right: parent.right
        readOnly: true
        placeholderText: dropDown.label
        text: dropDown.selectedItem ? dropDown.selectedItem.mainValue : ""
        rightPadding: 36
        Accessible.name: dropDown.label
        Keys.onReturnPressed: dropDown.open()
        Keys.onSpacePressed: dropDown.open()
        Keys.onDownPressed: dropDown.open()

        TapHandler { onTapped: dropDown.open() }

        Text {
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
        y: field.height
        width: dropDown.width
        height: Math.min(360, search.implicitHeight + list.contentHeight + 24)
        padding: 8
        focus: true
        onOpened: search.forceActiveFocus()

        ColumnLayout {
            anchors.fill: parent
            spacing: 4

            TextField {
                id: search
                objectName: "dropDownSearch"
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
                model: dropDown.filtered
                Layout.fillWidth: true
                Layout.fillHeight: true
                keyNavigationWraps: false

                delegate: ItemDelegate {
                    id: row
                    required property var modelData
                    required property int index
                    readonly property bool chosen: dropDown.selectedId !== "" && modelData.id === dropDown.selectedId
                    objectName: "dropDownRow-" + index
                    width: ListView.view.width
                    highlighted: ListView.isCurrentItem
                    leftPadding: 16
                    rightPadding: 16
                    Accessible.name: modelData.mainValue
                    background: Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        radius: 5
                        color: row.chosen ? "white" : row.highlighted ? Theme.colors.surfaceVariant : "transparent"
                        border.width: row.chosen ? 1 : 0
                        border.color: Theme.colors.primary
                    }
                    contentItem: Column {
                        Label {
                            objectName: "dropDownRowTitle"
                            text: row.modelData.mainValue
                            textFormat: Text.PlainText
                            color: row.chosen ? "black" : Theme.colors.onSurface
                            width: parent.width
                            elide: Text.ElideRight
                        }
                        Label {
                            text: row.modelData.subText || ""
                            visible: text.length > 0
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: row.chosen ? "#5F5F5F" : Theme.colors.onSurfaceVariant
                            width: parent.width
                            elide: Text.ElideRight
                        }
                    }
                    onClicked: dropDown.choose(modelData)
                }
            }
        }
    }
}
