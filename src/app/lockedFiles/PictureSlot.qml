import QtQuick
import Mivora

// One picture slot of a form, drawn from its controller's upload slot: the gauge while uploading, the picture
// once chosen, else the empty slot that starts an upload into `folder`.
Loader {
    id: slot
    objectName: "pictureSlot"

    property UploadSlot upload
    property string folder: "profilePicture"

    sourceComponent: !upload ? null
        : upload.isFileUploading ? uploading
        : upload.isFileSelected ? uploaded : empty

    Component { id: uploading; UploadingImageArea {} }
    Component {
        id: uploaded
        UploadedImageArea {
            folder: slot.folder
            fileName: slot.upload ? slot.upload.firstImageName : ""
            onRemoveRequested: MediaUploads.removeImage(slot.upload)
        }
    }
    Component {
        id: empty
        UploadImageArea { onTapped: MediaUploads.prepareUploader(slot.upload, slot.folder) }
    }
}
