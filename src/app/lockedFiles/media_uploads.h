#pragma once

#include "upload_slot.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QByteArrayList>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <optional>

// Picture uploads and media addresses.
//
// The upload operations work on a controller's picture slot (`UploadSlot`): they set its flags and names and
// call its owner's hooks (`UploadHooks`) for the multi-file and writing-pad uploads. Every step after an await
// checks that the slot (and so its controller) still lives; the result of an upload whose controller was
// disposed is dropped.

namespace upload_rules {

inline constexpr qint64 lowQualityAbove = 1'500'000;
inline constexpr qint64 sizeLimit = 3'000'000;
inline constexpr int lowQuality = 50;
inline constexpr int normalQuality = 80;

// 50 for a picked file larger than 1,500,000 bytes, else 80.
int compressQuality(qint64 pickedBytes);

// Names of the media folders.
inline constexpr char16_t profilePicture[] = u"profilePicture";
inline constexpr char16_t documents[] = u"documents";

} // namespace upload_rules

namespace common_utils {

// Media base + "tarnWell/_media/" + the token's "newDbName" + "/" + folder + "/" + file name. Each of the
// three segments is percent-encoded on its own ("/", "?", "#", spaces and non-ASCII included), so a name can
// never leave its segment. Throws common_utils::TokenError without a readable token, std::invalid_argument
// for an empty segment, "." or "..".
QString prepareMediaPath(const QString& folder, const QString& fileName);
// The same for a known database name (no token needed).
QString mediaPathFor(const QString& dbName, const QString& folder, const QString& fileName);

// Whether compressed bytes may be uploaded: only sizes below 3,000,000. Any refused size (3,000,000
// included) shows the warning "File Size Not Allowed".
bool isFileSizeAcceptable(qint64 bytes);

// Reads, compresses (WebP, JPEG where WebP cannot be written) and checks one picked file through the
// image-compression channel. Nothing when it is refused (the banner has been shown).
QCoro::Task<std::optional<QByteArray>> compressPicture(QString path);

// One picture for the slot; `prepareUploader` starts it without waiting.
QCoro::Task<> uploadFile(UploadSlot* slot, QString folder);
void prepareUploader(UploadSlot* slot, const QString& folder);
// Empties "firstImageName" and clears "isFileSelected" and "isFileUploading".
void removeImage(UploadSlot* slot);
// The writing-pad image: uploads it to "documents" (under `requestKey`, when given, so that one drawing is one
// file however often it is sent; replacing the files of the earlier uploads `replaces` names), sets
// "writingImageName", calls the owner's "saveWritingData". Needs the slot's hooks.
QCoro::Task<> uploadWriting(
    UploadSlot* slot, QByteArray bytes, QByteArray requestKey = {}, QByteArrayList replaces = {});

} // namespace common_utils

namespace dynamic_utils {

// Several pictures to "documents", each recorded through the owner's "saveMediaData"; stops at the first
// refused or failed file. After the last one, 1 s later, clears "isFileUploading" and has the owner refetch the
// tab "selectedIndex" - 1. Needs the slot's hooks.
QCoro::Task<> uploadMultipleFile(UploadSlot* slot);

} // namespace dynamic_utils

namespace api_utils {

// Uploads the bytes to "common/media/" + folder with GlobalController::uploadPercent following the progress;
// the stored file name. Fails with ApiError (banner shown) like every request, and when "data" is not text.
// With a `requestKey` the server stores the bytes once however often they are sent with it. `replaces`: the
// request keys of earlier uploads (of "documents") whose files the new one replaces, in the media records too.
QCoro::Task<QString> serverImageUpload(
    QString folder, QByteArray bytes, QByteArray requestKey = {}, QByteArrayList replaces = {});

} // namespace api_utils

// The upload operations for QML: the picture areas of the forms call these with their controller's slot.
class MediaUploads : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static MediaUploads& instance();
    static MediaUploads* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE void prepareUploader(UploadSlot* slot, const QString& folder);
    Q_INVOKABLE void removeImage(UploadSlot* slot);
    Q_INVOKABLE void uploadMultipleFile(UploadSlot* slot);
    // The media address, or "" when there is no readable token.
    Q_INVOKABLE QString mediaPath(const QString& folder, const QString& fileName) const;

private:
    MediaUploads() = default;
};
