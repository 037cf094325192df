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

    spacing: 8

    SearchableDropDown {
        id: country
        objectName: "phoneCountry"
        label: "Country"
        placeholderText: "Search Country"
        items: PhoneNumbers.countries
        Layout.preferredWidth: 170
        Component.onCompleted: {
            const list = PhoneNumbers.countries
            for (let i = 0; i < list.length; ++i) {
                if (list[i].regionCode === phone.regionCode) {
                    selectedItem = list[i]
                    break
                }
            }
        }
        onPicked: item => phone.regionCode = item.regionCode
    }

    TextField {
        id: numberField
        objectName: "phoneNumberInput"
        placeholderText: phone.label
        inputMethodHints: Qt.ImhDialableCharactersOnly
        validator: PhoneNumberValidator { regionCode: phone.regionCode }
        Accessible.name: phone.label
        Layout.fillWidth: true
    }
    Label {
        objectName: "phoneNumberError"
        visible: numberField.text.length > 0 && !phone.valid
        text: "Invalid Number"
        textFormat: Text.PlainText
        color: Theme.colors.error
    }
}
