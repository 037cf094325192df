pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// The clinic's master contact: a country button with flag and dialling code, the national number, and the
// field's own message under it. Reads and writes the controller's regionCode and masterContact.
ColumnLayout {
    id: field
    objectName: "masterContactField"

    property MasterContactController controller
    property string label: "Registered Master Contact"
    readonly property alias input: number

    spacing: 2

    // A send refused for the number: the keyboard goes to it, as the keyboard would bring it there.
    Connections {
        target: field.controller
        function onMasterContactRefused() { number.forceActiveFocus(Qt.TabFocusReason) }
    }

    // The region code stands for the flag: desktops often lack a font with flag glyphs.
    function flagOf(region) {
        return region ? region.toUpperCase() : ""
    }

    Label {
        objectName: "masterContactLabel"
        Layout.fillWidth: true
        text: field.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Theme.colors.onSurfaceVariant
        elide: Text.ElideRight
        opacity: number.text.length > 0 ? 1 : 0
        Accessible.ignored: true
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6

        Button {
            id: countryButton
            objectName: "masterContactCountry"
            FocusRing { shown: countryButton.visualFocus; inset: 2 }
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.colors.primary
            Layout.preferredHeight: number.height
            text: field.flagOf(field.controller ? field.controller.regionCode : "IN")
                  + " +" + (field.controller ? field.controller.callingCode : "91")
            Accessible.name: "Country " + text
            onClicked: field.openPicker()
        }

        TextField {
            id: number
            background: FieldUnderline { field: number }
            objectName: "masterContactInput"
            Layout.fillWidth: true
            placeholderText: field.label
            text: field.controller ? field.controller.masterContact : ""
            inputMethodHints: Qt.ImhDialableCharactersOnly
            validator: PhoneNumberValidator { regionCode: field.controller ? field.controller.regionCode : "IN" }
            placeholderTextColor: Theme.colors.onSurfaceVariant
            Accessible.name: field.label
            Accessible.description: field.controller ? field.controller.masterContactError : ""
            onTextEdited: if (field.controller) field.controller.masterContact = text
            onAccepted: nextItemInFocusChain().forceActiveFocus()
        }
    }

    // The sample number under the empty field while it has the keyboard, in the field's own column: it never
    // lies over the texts above. It and the field's message share one line kept for them, so that neither moves
    // what lies below as it comes and goes.
    Item {
        Layout.fillWidth: true
        implicitHeight: error.implicitHeight

        Label {
            objectName: "masterContactHint"
            width: parent.width
            visible: number.activeFocus && number.text.length === 0 && !error.shown && text.length > 0
            text: field.controller ? field.controller.samplePhone : ""
            textFormat: Text.PlainText
            color: Theme.colors.onSurfaceVariant
            font.pixelSize: 12
        }
        Label {
            id: error
            objectName: "masterContactError"
            readonly property bool shown: text.length > 0
            width: parent.width
            visible: shown
            text: field.controller ? field.controller.masterContactError : ""
            textFormat: Text.PlainText
            color: Theme.colors.error
            font.pixelSize: 12
        }
    }

    // Opens with an empty search and the list on the chosen country; like the shared drop-down, Up and Down
    // move through the rows, Enter picks, Escape closes.
    function openPicker() {
        search.text = ""
        field.refilter()
        countryPopup.open()
    }
    property var countries: []
    function refilter() {
        const all = PhoneNumbers.countries
        const q = search.text.trim().toLowerCase()
        field.countries = q.length === 0 ? all : all.filter(c => c.searchValue.toLowerCase().indexOf(q) >= 0)
        const region = field.controller ? field.controller.regionCode : ""
        let current = field.countries.length > 0 ? 0 : -1
        if (q.length === 0) {
            for (let i = 0; i < field.countries.length; ++i) {
                if (field.countries[i].regionCode === region) {
                    current = i
                    break
                }
            }
        }
        countryList.currentIndex = current
        if (current >= 0)
            countryList.positionViewAtIndex(current, ListView.Center)
    }
    function choose(country) {
        if (field.controller && country)
            field.controller.regionCode = country.regionCode
        countryPopup.close()
        countryButton.forceActiveFocus(Qt.TabFocusReason)
    }

    Popup {
        id: countryPopup
        objectName: "countryPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, parent ? parent.width - 40 : 420)
        height: Math.min(480, parent ? parent.height - 80 : 480)
        modal: true
        Overlay.modal: Scrim {}
        focus: true
        onOpened: search.forceActiveFocus()
        // Closed without a pick (Escape, a tap outside): the keyboard goes back to the button.
        onClosed: if (!countryButton.activeFocus) countryButton.forceActiveFocus()

        ColumnLayout {
            anchors.fill: parent
            TextField {
                id: search
                background: FieldUnderline { field: search }
                objectName: "countrySearch"
                placeholderTextColor: Theme.colors.onSurfaceVariant
                Layout.fillWidth: true
                placeholderText: "Search Country"
                Accessible.name: "Search Country"
                onTextEdited: field.refilter()
                Keys.onDownPressed: countryList.incrementCurrentIndex()
                Keys.onUpPressed: countryList.decrementCurrentIndex()
                Keys.onReturnPressed: if (countryList.currentIndex >= 0) field.choose(field.countries[countryList.currentIndex])
                Keys.onEnterPressed: if (countryList.currentIndex >= 0) field.choose(field.countries[countryList.currentIndex])
                Keys.onEscapePressed: countryPopup.close()
            }
            ListView {
                id: countryList
                objectName: "countryList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: field.countries
                highlightMoveDuration: 0
                delegate: ItemDelegate {
                    id: countryRow
                    required property var modelData
                    required property int index
                    objectName: "countryRow-" + countryRow.index
                    width: ListView.view.width
                    highlighted: countryRow.ListView.isCurrentItem
                    focusPolicy: Qt.NoFocus
                    text: field.flagOf(countryRow.modelData.regionCode) + "  " + countryRow.modelData.name + "  +"
                          + countryRow.modelData.callingCode
                    Accessible.role: Accessible.ListItem
                    Accessible.name: countryRow.text
                    onClicked: field.choose(countryRow.modelData)
                }
            }
        }
    }
}
