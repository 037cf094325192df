import QtQuick
import Mivora

// One picture slot of a form, drawn from its controller's flags: the gauge while uploading, the picture once
// chosen, else the empty slot that starts an upload into `folder`.
Loader {
    id: slot
    objectName: "pictureSlot"

    property QtObject controller
    property string folder: "profilePicture"

    sourceComponent: !controller ? null
        : controller.isFileUploading ? uploading
        : controller.isFileSelected ? uploaded : empty

    Component { id: uploading; UploadingImageArea {} }
    Component {
        id: uploaded
        UploadedImageArea {
            folder: slot.folder
            fileName: slot.controller.firstImageName
            onRemoveRequested: MediaUploads.removeImage(slot.controller)
        }
    }
    Component {
        id: empty
        UploadImageArea { onTapped: MediaUploads.prepareUploader(slot.controller, slot.folder) }
    }
}
