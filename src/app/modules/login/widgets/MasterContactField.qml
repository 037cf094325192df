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

    // The region code stands for the flag: desktops often lack a font with flag glyphs.
    function flagOf(region) {
        return region ? region.toUpperCase() : ""
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 6

        Button {
            id: countryButton
            objectName: "masterContactCountry"
            flat: true
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.colors.primary
            Layout.preferredHeight: number.height
            text: field.flagOf(field.controller ? field.controller.regionCode : "IN")
                  + " +" + (field.controller ? field.controller.callingCode : "91")
            Accessible.name: "Country " + text
            onClicked: countryPopup.open()
        }

        TextField {
            id: number
            objectName: "masterContactInput"
            Layout.fillWidth: true
            placeholderText: field.label
            text: field.controller ? field.controller.masterContact : ""
            inputMethodHints: Qt.ImhDialableCharactersOnly
            validator: PhoneNumberValidator { regionCode: field.controller ? field.controller.regionCode : "IN" }
            Accessible.name: field.label
            ToolTip.visible: activeFocus && text.length === 0
            ToolTip.text: field.controller ? field.controller.samplePhone : ""
            onTextEdited: if (field.controller) field.controller.masterContact = text
            onAccepted: nextItemInFocusChain().forceActiveFocus()
        }
    }

    Label {
        objectName: "masterContactError"
        Layout.fillWidth: true
        visible: text.length > 0
        text: field.controller ? field.controller.masterContactError : ""
        textFormat: Text.PlainText
        color: Theme.colors.error
        font.pixelSize: 12
    }

    Popup {
        id: countryPopup
        objectName: "countryPopup"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, parent ? parent.width - 40 : 420)
        height: Math.min(480, parent ? parent.height - 80 : 480)
        modal: true
        onOpened: search.forceActiveFocus()

        ColumnLayout {
            anchors.fill: parent
            TextField {
                id: search
                objectName: "countrySearch"
                Layout.fillWidth: true
                placeholderText: "Search Country"
                Accessible.name: "Search Country"
            }
            ListView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: {
                    const all = PhoneNumbers.countries
                    const q = search.text.trim().toLowerCase()
                    if (q.length === 0)
                        return all
                    return all.filter(c => c.searchValue.toLowerCase().indexOf(q) >= 0)
                }
                delegate: ItemDelegate {
                    id: countryRow
                    required property var modelData
                    width: ListView.view.width
                    text: field.flagOf(countryRow.modelData.regionCode) + "  " + countryRow.modelData.name + "  +"
                          + countryRow.modelData.callingCode
                    onClicked: {
                        if (field.controller)
                            field.controller.regionCode = countryRow.modelData.regionCode
                        countryPopup.close()
                    }
                }
            }
        }
    }
}
