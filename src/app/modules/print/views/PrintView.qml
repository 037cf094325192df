pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Mivora

// "Print & Share": the server's PDF of one document with print, save and e-mail. The title reloads the document;
// while a request runs a progress indicator stands in its place; after a failure the document shown before stays,
// or, with none yet, a way to try again.
Page {
    id: page
    objectName: "printPage"

    required property PrintController controller

    background: Rectangle { color: Theme.colors.background }

    Keys.onEscapePressed: Navigator.back()

    header: Rectangle {
        implicitHeight: Theme.sizes.barHeight
        color: Theme.colors.secondary

        // Rings on the bar in its own ink: the page's ring colour is lost on the bar of the dark theme.
        ToolButton {
            id: backButton
            objectName: "printBack"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2190"
            font.pixelSize: Theme.sizes.titleText
            Accessible.name: "Back"
            onClicked: Navigator.back()
            FocusRing { shown: backButton.visualFocus; inset: 2; border.color: Theme.colors.onSecondary }
            contentItem: Label {
                text: "\u2190"
                font.pixelSize: Theme.sizes.titleText
                color: Theme.colors.onSecondary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
        }
        ToolButton {
            id: titleButton
            objectName: "printTitle"
            anchors.centerIn: parent
            text: "Print & Share"
            font.pixelSize: Theme.sizes.titleText
            font.bold: true
            Accessible.name: "Print & Share"
            Accessible.description: "Reload"
            onClicked: page.controller.layoutHelper()
            FocusRing { shown: titleButton.visualFocus; inset: 2; border.color: Theme.colors.onSecondary }
            contentItem: Label {
                text: titleButton.text
                textFormat: Text.PlainText
                font: titleButton.font
                color: Theme.colors.onSecondary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    BusyIndicator {
        objectName: "printLoading"
        anchors.centerIn: parent
        visible: page.controller.isPdfLoading
        running: visible
    }

    PdfPreviewArea {
        id: previewArea
        objectName: "printPreview"
        anchors.fill: parent
        visible: !page.controller.isPdfLoading && page.controller.hasPdf
        pdf: page.controller.pdf
        jobName: page.controller.pdfFileName

        ToolButton {
            objectName: "printEmail"
            text: "\uf1ef" // Entypo "mail"
            font.family: AppEnvironment.iconFamily("Entypo")
            font.pixelSize: 24
            Material.foreground: Theme.colors.primary
            Accessible.name: "Email"
            ToolTip.visible: hovered
            ToolTip.text: "Email"
            onClicked: page.controller.serverEmail()
        }
    }

    ColumnLayout {
        objectName: "printRetry"
        anchors.centerIn: parent
        visible: !page.controller.isPdfLoading && !page.controller.hasPdf
        spacing: Theme.sizes.gap

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "The document could not be loaded."
            textFormat: Text.PlainText
            color: Theme.colors.onSurfaceVariant
        }
        PrimaryButton {
            objectName: "printRetryButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Retry"
            onClicked: page.controller.layoutHelper()
        }
    }

    Dialog {
        id: emailDialog
        objectName: "emailDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(460, page.width - 2 * Theme.sizes.margin)
        modal: true
        Overlay.modal: Scrim {}
        visible: page.controller.emailForm !== null
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: page.controller.closeEmail()

        contentItem: ColumnLayout {
            objectName: "emailDialogContent"
            spacing: 0
            Repeater {
                model: page.controller.emailForm ? page.controller.emailForm.fields : []
                delegate: FormFieldView {
                    required property FormField modelData
                    Layout.fillWidth: true
                    field: modelData
                }
            }
            Item { implicitHeight: 25 }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.sizes.gap
                Item { Layout.fillWidth: true }
                FilledButton {
                    objectName: "emailCancel"
                    text: "Cancel"
                    fill: Theme.colors.danger
                    ink: "white"
                    onClicked: page.controller.closeEmail()
                }
                FilledButton {
                    objectName: "emailSend"
                    text: "Send Email"
                    // White on the primary shade that carries it: the dark theme's own primary is too light.
                    fill: Theme.dark ? Theme.colors.inversePrimary : Theme.colors.primary
                    ink: "white"
                    onClicked: page.controller.sendEmail()
                }
            }
        }
    }

    // A button filled with its own colour, its text in the matching ink.
    component FilledButton: Button {
        id: filled
        property color fill
        property color ink

        background: Rectangle {
            implicitWidth: 96
            implicitHeight: 40
            radius: Theme.sizes.radius
            color: filled.fill
            opacity: filled.down ? 0.8 : 1
            FocusRing { shown: filled.visualFocus; radius: Theme.sizes.radius }
        }
        contentItem: Label {
            text: filled.text
            textFormat: Text.PlainText
            color: filled.ink
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
