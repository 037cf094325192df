/*
 * Stores the state of a controller's picture slot and notifies bound views when it changes. Every
 * setter goes through one helper that compares, stores and then emits.
 */
#include "upload_slot.h"

#include <functional>

namespace {

// Sets the member and emits its change signal when the value differs.
template <class T, class Signal> void assign(UploadSlot* slot, T& member, const T& value, Signal changed)
{
    if (member == value)
        return;
    // Stored before the signal, so handlers read the new value; a handler that sets the same value
    // again stops at the comparison above.
    member = value;
    std::invoke(changed, slot);
}

} // namespace

UploadSlot::UploadSlot(QObject* owner, UploadHooks* hooks)
    : QObject(owner)
    , hooks_(hooks)
{
    // The owner deletes the slot as its child, so the QML engine must not collect it.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

UploadSlot::~UploadSlot() = default;

void UploadSlot::setFirstImageName(const QString& name)
{
    assign(this, firstImageName_, name, &UploadSlot::firstImageNameChanged);
}

void UploadSlot::setFileSelected(bool selected)
{
    assign(this, isFileSelected_, selected, &UploadSlot::isFileSelectedChanged);
}

void UploadSlot::setFileUploading(bool uploading)
{
    assign(this, isFileUploading_, uploading, &UploadSlot::isFileUploadingChanged);
}

void UploadSlot::setSelectedIndex(int index)
{
    assign(this, selectedIndex_, index, &UploadSlot::selectedIndexChanged);
}

void UploadSlot::setSavingSignature(bool saving)
{
    assign(this, isSavingSignature_, saving, &UploadSlot::isSavingSignatureChanged);
}

void UploadSlot::setWritingImageName(const QString& name)
{
    assign(this, writingImageName_, name, &UploadSlot::writingImageNameChanged);
}
