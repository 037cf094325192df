import QtQuick
import QtQuick.Dialogs
import Mivora

// The system file dialog behind ImagePicker; one instance sits in the application root.
FileDialog {
    id: dialog
    objectName: "imagePickerDialog"

    title: fileMode === FileDialog.OpenFiles ? "Select Images" : "Select an Image"
    nameFilters: ["Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"]

    onAccepted: ImagePicker.answer(fileMode === FileDialog.OpenFiles ? selectedFiles : [selectedFile])
    onRejected: ImagePicker.answer([])

    property Connections requests: Connections {
        target: ImagePicker
        function onPickRequested(multiple) {
            dialog.fileMode = multiple ? FileDialog.OpenFiles : FileDialog.OpenFile
            dialog.open()
        }
    }
}
