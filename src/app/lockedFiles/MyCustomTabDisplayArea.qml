import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// The patient register's area: tab 1 under a search row of three fields (a text, the patient field to search
// by, a second text matched against that field) and the filter button, which opens the screen's left drawer.
TabDisplayArea {
    id: customArea
    objectName: "customTabDisplayArea"
    showSearch: true
    showFilter: true
    loaderNeedsEmptySearch: true
    searchRow: customSearchRow

    // The register's three search values.
    property PatternSearch search

    GridLayout {
        id: customSearchRow
        readonly property bool wide: width >= 897

        columns: wide ? 4 : 2
        columnSpacing: Theme.sizes.gap
        rowSpacing: Theme.sizes.gap

        ListSearchField {
            objectName: "newSearchText1"
            Layout.columnSpan: customSearchRow.wide ? 1 : 2
            Layout.alignment: Qt.AlignBottom
            Layout.fillWidth: true
            Layout.preferredWidth: 2
            initialText: customArea.search ? customArea.search.firstSearchText : ""
            onTextStored: text => {
                if (customArea.search)
                    customArea.search.firstSearchText = text
                if (text === "")
                    customArea.reset("search")
            }
            onSubmitted: customArea.reset("search")
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignBottom
            spacing: 0

            Label {
                objectName: "searchPatternLabel"
                text: "Additional Search Pattern"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.colors.onSurfaceVariant
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ChoiceBox {
                objectName: "searchPattern2"
                Layout.fillWidth: true
                model: customArea.search ? customArea.search.options : []
                textRole: "label"
                valueRole: "value"
                Accessible.name: "Additional Search Pattern"
                Component.onCompleted: {
                    const stored = customArea.search ? customArea.search.searchPattern : ""
                    currentIndex = Math.max(0, indexOfValue(stored))
                }
                onActivated: {
                    if (!customArea.search)
                        return
                    customArea.search.searchPattern = currentValue
                    if (customArea.search.secondSearchText !== "")
                        customArea.reset("search")
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignBottom
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.columnSpan: customSearchRow.wide ? 2 : 1
            spacing: Theme.sizes.gap

            ListSearchField {
                objectName: "newSearchText2"
                Layout.fillWidth: true
                initialText: customArea.search ? customArea.search.secondSearchText : ""
                onTextStored: text => {
                    if (customArea.search)
                        customArea.search.secondSearchText = text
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
