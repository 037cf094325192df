import QtQuick
import Mivora

// One picture slot of a form, drawn from its controller's upload slot: the gauge while uploading, the picture
// once chosen, else the empty slot that starts an upload into `folder`; focused, the empty slot's button.
FocusScope {
    id: slot
    objectName: "pictureSlot"

    property UploadSlot upload
    property string folder: "profilePicture"

    readonly property bool uploading: upload !== null && upload.isFileUploading
    readonly property bool chosen: upload !== null && !uploading && upload.isFileSelected
    readonly property Item shown: uploading ? uploadingArea : chosen ? uploadedArea : uploadArea

    implicitWidth: shown.implicitWidth
    implicitHeight: shown.implicitHeight

    UploadingImageArea {
        id: uploadingArea
        anchors.horizontalCenter: parent.horizontalCenter
        visible: slot.upload !== null && slot.shown === uploadingArea
    }
    UploadedImageArea {
        id: uploadedArea
        anchors.horizontalCenter: parent.horizontalCenter
        visible: slot.upload !== null && slot.shown === uploadedArea
        folder: slot.folder
        fileName: slot.chosen ? slot.upload.firstImageName : ""
        onRemoveRequested: MediaUploads.removeImage(slot.upload)
    }
    UploadImageArea {
        id: uploadArea
        focus: true
        anchors.horizontalCenter: parent.horizontalCenter
        visible: slot.upload !== null && slot.shown === uploadArea
        onTapped: MediaUploads.prepareUploader(slot.upload, slot.folder)
    }
}
