import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// One cell of a form: the editor of the field's kind, writing every edit to the field, with the field's
// message under it. Kinds that shared controls will take over (date, time, phone) use a plain text editor for
// now. An invisible field takes no room.
Item {
    id: cell
    objectName: field ? "formCell_" + field.name : "formCell"
    visible: field ? field.visible : false

    property var field
    signal focusWanted()

    readonly property string kind: field ? field.kind : "text"
    readonly property string valueText: field && field.value !== undefined && field.value !== null
                                        ? String(field.value) : ""

    implicitHeight: column.implicitHeight + 10
    height: implicitHeight

    Connections {
        target: cell.field
        function onFocusRequested() {
            cell.focusWanted()
            if (editor.item)
                editor.item.forceActiveFocus()
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 5
        spacing: 2

        Loader {
            id: editor
            Layout.fillWidth: true
            sourceComponent: {
                switch (cell.kind) {
                case "heading": return headingEditor
                case "multiline": return multiLineEditor
                case "dropdown": return dropDownEditor
                case "searchable": return searchableEditor
                case "image": return imageEditor
                case "switch": return switchEditor
                case "checkbox": return checkBoxEditor
                case "radio": return radioEditor
                default: return textEditor
                }
            }
        }

        Label {
            objectName: cell.field ? "fieldError_" + cell.field.name : "fieldError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: cell.field ? cell.field.errorText : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Material.color(Material.Red)
            font.pixelSize: 12
        }
    }

    Component {
        id: headingEditor
        RowLayout {
            spacing: 8
            Text {
                visible: text.length > 0
                text: cell.field.iconText
                font.family: AppEnvironment.iconFamily(cell.field.iconFamily || "MaterialIcons")
                font.pixelSize: 18
                color: Theme.colors.primary
                Accessible.ignored: true
            }
            Label {
                objectName: "heading_" + cell.field.name
                Layout.fillWidth: true
                text: cell.field.label
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
        }
    }

    Component {
        id: imageEditor
        Item {
            implicitHeight: slot.implicitHeight
            PictureSlot {
                id: slot
                objectName: "field_" + cell.field.name
                anchors.horizontalCenter: parent.horizontalCenter
                upload: cell.field.uploadSlot
                folder: cell.field.uploadFolder
            }
        }
    }

    // The label stands above the text once there is one (the placeholder shows it while empty).
    Component {
        id: textEditor
        FocusScope {
            implicitHeight: textColumn.implicitHeight
            ColumnLayout {
                id: textColumn
                width: parent.width
                spacing: 0
                Label {
                    objectName: "label_" + cell.field.name
                    Layout.fillWidth: true
                    text: cell.field.label
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    opacity: cell.valueText.length > 0 ? 1 : 0
                }
                TextField {
                    focus: true
                    Layout.fillWidth: true
                    objectName: "field_" + cell.field.name
                    placeholderText: cell.field.label
                    text: cell.valueText
                    enabled: cell.field.enabled
                    echoMode: cell.kind === "password" ? TextInput.Password : TextInput.Normal
                    inputMethodHints: cell.field.digitsOnly || cell.kind === "number" || cell.kind === "phone"
                                      ? Qt.ImhDigitsOnly
                                      : (cell.kind === "email" ? Qt.ImhEmailCharactersOnly
                                                               : (cell.kind === "password" ? Qt.ImhNoPredictiveText : Qt.ImhNone))
                    validator: cell.field.digitsOnly ? digits : null
                    leftPadding: cell.field.iconText.length > 0 ? 36 : undefined
                    Accessible.name: cell.field.label
                    ToolTip.visible: cell.field.hint.length > 0 && activeFocus && text.length === 0
                    ToolTip.text: cell.field.hint
                    onTextEdited: cell.field.edit(text)
                    onAccepted: nextItemInFocusChain().forceActiveFocus()
                    RegularExpressionValidator {
                        id: digits
                        regularExpression: /[0-9]*/
                    }
                    Text {
                        visible: cell.field.iconText.length > 0
                        anchors.left: parent.left
                        anchors.leftMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        text: cell.field.iconText
                        font.family: AppEnvironment.iconFamily(cell.field.iconFamily || "MaterialIcons")
                        font.pixelSize: 20
                        color: Theme.colors.onSurfaceVariant
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    Component {
        id: multiLineEditor
        TextArea {
            id: multiLine
            objectName: "field_" + cell.field.name
            placeholderText: cell.field.label
            text: cell.valueText
            enabled: cell.field.enabled
            wrapMode: TextEdit.Wrap
            implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                     contentHeight + topPadding + bottomPadding,
                                     cell.field.lines * lineMetrics.lineSpacing + topPadding + bottomPadding)
            Accessible.name: cell.field.label
            FontMetrics {
                id: lineMetrics
                font: multiLine.font
            }
            onTextChanged: if (text !== cell.valueText) cell.field.edit(text)
        }
    }

    Component {
        id: dropDownEditor
        ColumnLayout {
            spacing: 0
            Label {
                text: cell.field.label
                textFormat: Text.PlainText
                font.pixelSize: 12
            }
            ComboBox {
                objectName: "field_" + cell.field.name
                Layout.fillWidth: true
                model: cell.field.items
                textRole: "label"
                valueRole: "value"
                enabled: cell.field.enabled
                displayText: currentIndex < 0 ? cell.field.hint : currentText
                currentIndex: cell.field.choiceIndex
                Accessible.name: cell.field.label
                onActivated: cell.field.edit(currentValue)
            }
        }
    }

    Component {
        id: searchableEditor
        ColumnLayout {
            spacing: 0
            Label {
                text: cell.field.label
                textFormat: Text.PlainText
                font.pixelSize: 12
            }
            SearchableDropDown {
                objectName: "field_" + cell.field.name
                Layout.fillWidth: true
                label: cell.field.label
                placeholderText: cell.field.hint.length > 0 ? cell.field.hint : "Search"
                enabled: cell.field.enabled
                items: cell.field.items.map(item => ({ id: item.value, searchValue: item.label,
                                                       mainValue: item.label, subText: "" }))
                selectedItem: cell.field.choiceIndex < 0 ? null : items[cell.field.choiceIndex]
                onPicked: entry => cell.field.edit(entry.id)
            }
        }
    }

    // A compact row: the information button, the label as the title, the switch at the row's end.
    Component {
        id: switchEditor
        RowLayout {
            spacing: 4
            ToolButton {
                objectName: "info_" + cell.field.name
                visible: cell.field.infoTitle.length > 0
                text: "\ue88e"
                font.family: AppEnvironment.iconFamily("MaterialIcons")
                font.pixelSize: 20
                Accessible.name: cell.field.infoTitle
                onClicked: infoDialog.open()
            }
            Label {
                Layout.fillWidth: true
                text: cell.field.label
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            Switch {
                objectName: "field_" + cell.field.name
                checked: cell.field.value === true
                enabled: cell.field.enabled
                Accessible.name: cell.field.label
                onToggled: cell.field.edit(checked)
            }
        }
    }

    Component {
        id: checkBoxEditor
        RowLayout {
            spacing: 4
            CheckBox {
                objectName: "field_" + cell.field.name
                text: cell.field.labelIsButton ? "" : cell.field.label
                checked: cell.field.value === true
                enabled: cell.field.enabled
                Accessible.name: cell.field.label
                onToggled: cell.field.edit(checked)
            }
            // Labels drawn as buttons: "&" is text, not a shortcut mark, and the case stays as written.
            Button {
                visible: cell.field.labelIsButton
                flat: true
                text: cell.field.label.replace(/&/g, "&&")
                font.capitalization: Font.MixedCase
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                Accessible.name: cell.field.label
            }
            Button {
                visible: cell.field.sideTextAsButton && cell.field.sideText.length > 0
                flat: true
                text: cell.field.sideText.replace(/&/g, "&&")
                font.capitalization: Font.MixedCase
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                Accessible.name: cell.field.sideText
            }
            Item { Layout.fillWidth: true }
            Label {
                visible: !cell.field.sideTextAsButton && cell.field.sideText.length > 0
                text: cell.field.sideText
                textFormat: Text.PlainText
                Layout.rightMargin: 8
            }
        }
    }

    // Only switches with an information text carry the dialog.
    Loader {
        id: infoDialog
        active: cell.field ? cell.field.infoTitle.length > 0 : false
        function open() { if (item) item.open() }
        sourceComponent: Dialog {
            objectName: "infoDialog"
            parent: Overlay.overlay
            x: parent ? (parent.width - width) / 2 : 0
            y: parent ? (parent.height - height) / 2 : 0
            modal: true
            width: 420
            title: cell.field.infoTitle
            standardButtons: Dialog.Ok
            contentItem: Label {
                objectName: "infoMessage"
                text: cell.field.infoMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
        }
    }

    Component {
        id: radioEditor
        ColumnLayout {
            objectName: "field_" + cell.field.name
            spacing: 0
            Label {
                text: cell.field.label
                textFormat: Text.PlainText
                font.pixelSize: 12
            }
            Flow {
                Layout.fillWidth: true
                Repeater {
                    model: cell.field.items
                    delegate: RadioButton {
                        required property var modelData
                        text: modelData.label
                        checked: cell.field.value === modelData.value
                        enabled: cell.field.enabled
                        onToggled: if (checked) cell.field.edit(modelData.value)
                    }
                }
            }
        }
    }
}
