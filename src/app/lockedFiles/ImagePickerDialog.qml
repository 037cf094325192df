import QtQuick
import QtQuick.Dialogs
import Mivora

// The system file dialog behind ImagePicker; the application root loads one once its first frame is drawn (or at
// the first pick before that) and names itself as its `host`: the dialog belongs to the host's window (a dialog
// without one never opens). Every request is answered, a cancel or a dialog that could not open with no file, so
// the next request opens it again.
FileDialog {
    id: dialog
    objectName: "imagePickerDialog"

    required property Item host

    title: fileMode === FileDialog.OpenFiles ? "Select Images" : "Select an Image"
    nameFilters: ["Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"]
    // Bound, not read once: the host may join its window after the dialog is made.
    parentWindow: host ? host.Window.window : null

    onAccepted: ImagePicker.answer(fileMode === FileDialog.OpenFiles ? selectedFiles : [selectedFile])
    onRejected: ImagePicker.answer([])

    function pick(multiple: bool) {
        dialog.fileMode = multiple ? FileDialog.OpenFiles : FileDialog.OpenFile
        dialog.open()
        if (!dialog.visible)
            ImagePicker.answer([])
    }
}
