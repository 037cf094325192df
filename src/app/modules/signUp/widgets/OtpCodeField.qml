pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Mivora

// Six boxed cells over one hidden digit input; every change goes to the controller's otpCode.
Item {
    id: code
    objectName: "otpCodeField"

    property AccountOtpController controller
    implicitHeight: 56
    Layout.fillWidth: true

    TextInput {
        id: input
        objectName: "otpInput"
        anchors.fill: parent
        opacity: 0
        maximumLength: 6
        inputMethodHints: Qt.ImhDigitsOnly
        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
        Accessible.name: "Verification Code"
        onTextEdited: if (code.controller) code.controller.otpCode = text
    }

    Row {
        anchors.centerIn: parent
        spacing: 10
        Repeater {
            model: 6
            delegate: Rectangle {
                id: box
                required property int index
                width: 46
                height: 52
                radius: 5
                color: "transparent"
                border.width: input.activeFocus && input.text.length === box.index ? 2 : 1
                border.color: input.text.length > box.index ? Theme.colors.primary : Theme.colors.outline
                Label {
                    id: digit
                    anchors.centerIn: parent
                    text: input.text.length > box.index ? input.text.charAt(box.index) : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 22
                    opacity: text.length > 0 ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 300 } }
                }
            }
        }
    }

    TapHandler { onTapped: input.forceActiveFocus() }
}
