import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// A telephone number with its country: the country drop-down sets the calling code, the number is checked
// with libphonenumber for that country.
RowLayout {
    id: phone
    objectName: "phoneNumberField"

    property string regionCode: "IN"
    readonly property string callingCode: PhoneNumbers.callingCode(regionCode)
    property alias number: numberField.text
    property string label: "Contact Number"
    readonly property bool valid: PhoneNumbers.isValid(numberField.text, regionCode)
    readonly property string digits: PhoneNumbers.digitsOf(numberField.text)
    // Forms show the field's own message instead.
    property bool showError: true
    // Shown and read, never changed: no line, no country list, not a Tab stop.
    property bool locked: false
    readonly property alias input: numberField

    // By the person only: a typed number, a chosen country.
    signal numberEdited(string number)
    signal regionPicked(string regionCode)

    spacing: 8

    function showRegion() {
        const list = PhoneNumbers.countries
        for (let i = 0; i < list.length; ++i) {
            if (list[i].regionCode === phone.regionCode) {
                country.selectedItem = list[i]
                return
            }
        }
    }

    onRegionCodeChanged: showRegion()
    Component.onCompleted: showRegion()

    SearchableDropDown {
        id: country
        objectName: "phoneCountry"
        label: "Country"
        placeholderText: "Search Country"
        items: PhoneNumbers.countries
        locked: phone.locked
        Layout.preferredWidth: 170
        onPicked: item => {
            phone.regionCode = item.regionCode
            phone.regionPicked(item.regionCode)
        }
    }

    TextField {
        id: numberField
        background: FieldUnderline { field: numberField; visible: !phone.locked }
        objectName: "phoneNumberInput"
        placeholderTextColor: Theme.colors.onSurfaceVariant
        focus: true
        placeholderText: phone.locked ? "-" : phone.label
        readOnly: phone.locked
        activeFocusOnTab: !phone.locked || activeFocus
        color: phone.locked ? Theme.colors.onSurfaceVariant : Material.foreground
        inputMethodHints: Qt.ImhDialableCharactersOnly
        validator: PhoneNumberValidator { regionCode: phone.regionCode }
        Accessible.name: phone.label
        Accessible.readOnly: phone.locked
        Accessible.editable: !phone.locked
        Layout.fillWidth: true
        onTextEdited: phone.numberEdited(text)
        onAccepted: nextItemInFocusChain().forceActiveFocus()
    }
    Label {
        objectName: "phoneNumberError"
        visible: phone.showError && numberField.text.length > 0 && !phone.valid
        text: "Invalid Number"
        textFormat: Text.PlainText
        color: Theme.colors.error
    }
}
