import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Mivora

// A PDF document's pages one under another, each at most 700 wide, over an action bar: print, save to a file the
// user chooses, then the page's own actions (the area's children). Where the pages cannot be drawn here, the
// document opens in the system's viewer once it is ready, and "Open PDF" opens it again.
Item {
    id: area
    objectName: "pdfPreviewArea"

    // The document: bytes or a local file, and the name of its print job and saved file.
    property alias pdf: preview.pdf
    property alias file: preview.file
    property alias jobName: preview.jobName
    readonly property PdfPreview preview: preview
    default property alias actions: extraActions.data

    PdfPreview {
        id: preview
        onDocumentChanged: if (!showsPages && ready) openInViewer()
    }

    ListView {
        id: pages
        objectName: "pdfPages"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bar.top
        clip: true
        spacing: 12
        topMargin: 12
        bottomMargin: 12
        model: preview.pages
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: row

            required property int page
            required property size pointSize
            required property PdfPreview preview

            width: ListView.view.width
            height: sheet.height

            Rectangle {
                id: sheet
                objectName: "pdfPage-" + row.page
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(700, Math.max(0, row.width - 24))
                height: row.pointSize.width > 0 ? width * row.pointSize.height / row.pointSize.width : width
                color: Theme.colors.outlineVariant

                PdfPageView {
                    objectName: "pdfPageImage-" + row.page
                    anchors.fill: parent
                    anchors.margins: 1
                    preview: row.preview
                    page: row.page
                }
            }
        }
    }

    Pane {
        id: bar
        objectName: "pdfActionBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        padding: 4
        background: RaisedBackground { color: bar.Material.backgroundColor; elevation: 4 }
        Material.background: Theme.colors.surfaceVariant

        RowLayout {
            anchors.fill: parent
            spacing: 4

            BarButton {
                objectName: "pdfPrint"
                text: "\ue8ad"
                label: "Print"
                enabled: preview.ready && !preview.busy
                onClicked: preview.printDocument()
            }
            BarButton {
                objectName: "pdfOpen"
                visible: !preview.showsPages
                text: "\ue89e"
                label: "Open PDF"
                enabled: preview.ready && !preview.busy
                onClicked: preview.openInViewer()
            }
            BarButton {
                objectName: "pdfSave"
                text: "\ue2c4"
                label: "Save PDF"
                enabled: preview.ready && !preview.busy
                onClicked: area.chooseSaveFile()
            }
            Row {
                id: extraActions
                spacing: 4
            }
            Item {
                Layout.fillWidth: true
            }
            BusyIndicator {
                objectName: "pdfBusy"
                visible: preview.busy
                running: visible
                Layout.preferredHeight: 32
                Layout.preferredWidth: 32
            }
        }
    }

    // Where the system has no program for PDF files, the page says so above the bar and offers saving the file.
    Rectangle {
        objectName: "pdfNoProgram"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bar.top
        implicitHeight: noProgramRow.implicitHeight + 16
        visible: preview.noPdfProgram
        color: Theme.colors.errorContainer

        RowLayout {
            id: noProgramRow
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8

            Label {
                Layout.fillWidth: true
                text: "No program for PDF files was found. Save the PDF and open it where one is installed."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.colors.onErrorContainer
            }
            PrimaryButton {
                objectName: "pdfNoProgramSave"
                text: "Save PDF"
                enabled: preview.ready && !preview.busy
                onClicked: area.chooseSaveFile()
            }
        }
    }

    // The save dialog, at the job's name in the user's Documents folder.
    function chooseSaveFile() {
        saveDialog.currentFolder = preview.suggestedFolder
        saveDialog.selectedFile = preview.suggestedFile
        saveDialog.open()
    }

    FileDialog {
        id: saveDialog
        objectName: "pdfSaveDialog"
        title: "Save PDF"
        // The area may join its window after the dialog is made.
        parentWindow: area.Window.window
        fileMode: FileDialog.SaveFile
        acceptLabel: "Save"
        defaultSuffix: "pdf"
        nameFilters: ["PDF (*.pdf)"]
        onAccepted: preview.saveTo(selectedFile)
    }

    // A material icon button with its name as tooltip.
    component BarButton: ToolButton {
        property string label

        font.family: AppEnvironment.iconFamily("MaterialIcons")
        font.pixelSize: 24
        Material.foreground: Theme.colors.primary
        ToolTip.visible: hovered
        ToolTip.text: label
        Accessible.name: label
    }
}
