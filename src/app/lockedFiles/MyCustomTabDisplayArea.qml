import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The patient register's area: tab 1 under a search row of three fields (a text, the patient field to search
// by, a second text matched against that field) and the filter button, which opens the screen's left drawer.
// The controller offers `firstSearchText`, `searchPattern` and `secondSearchText`.
TabDisplayArea {
    id: customArea
    objectName: "customTabDisplayArea"
    tabNumber: 1
    showSearch: true
    showFilter: true
    loaderNeedsEmptySearch: true
    filterDrawer: "left"
    searchRow: customSearchRow

    readonly property var patternOptions: [
        { value: "regNo", label: "File Number" },
        { value: "memberContact", label: "Contact" },
        { value: "memberName", label: "Name" },
        { value: "memberAdditionalContact", label: "Additional Contact" },
        { value: "memberEmail", label: "Email" },
        { value: "memberFavourName", label: "Favour Name" }
    ]

    Component {
        id: customSearchRow
        Item {
            id: row
            width: ListView.view ? ListView.view.width - 8 : customArea.width
            height: grid.implicitHeight + 16
            readonly property bool wide: width >= 897

            GridLayout {
                id: grid
                x: 8
                y: 8
                width: row.width - 16
                columns: row.wide ? 4 : 2
                columnSpacing: 8
                rowSpacing: 8

                ListSearchField {
                    objectName: "newSearchText1"
                    Layout.columnSpan: row.wide ? 1 : 2
                    Layout.fillWidth: true
                    Layout.preferredWidth: 2
                    initialText: customArea.controller ? customArea.controller.firstSearchText : ""
                    onTextStored: text => {
                        customArea.controller.firstSearchText = text
                        if (text === "")
                            customArea.reset("search")
                    }
                    onSubmitted: customArea.reset("search")
                }

                ComboBox {
                    objectName: "searchPattern2"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    model: customArea.patternOptions
                    textRole: "label"
                    valueRole: "value"
                    Accessible.name: "Additional Search Pattern"
                    ToolTip.text: "Additional Search Pattern"
                    ToolTip.visible: hovered
                    Component.onCompleted: {
                        const stored = customArea.controller ? customArea.controller.searchPattern : ""
                        currentIndex = Math.max(0, indexOfValue(stored))
                    }
                    onActivated: {
                        customArea.controller.searchPattern = currentValue
                        TabFramework.setMyStorage("additionalSearchPattern", currentValue)
                        if (customArea.controller.secondSearchText !== "")
                            customArea.reset("search")
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.columnSpan: row.wide ? 2 : 1
                    spacing: 8

                    ListSearchField {
                        objectName: "newSearchText2"
                        Layout.fillWidth: true
                        initialText: customArea.controller ? customArea.controller.secondSearchText : ""
                        onTextStored: text => {
                            customArea.controller.secondSearchText = text
                            if (text === "")
                                customArea.reset("search")
                        }
                        onSubmitted: customArea.reset("search")
                    }
                    ListFilterButton {
                        objectName: "filterTab1"
                        glyph: customArea.filterIcon
                        family: customArea.filterIconFamily
                        onClicked: customArea.openFilter()
                    }
                }
            }
        }
    }
}
