#pragma once

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <optional>

// Picture uploads and media addresses.
//
// The upload operations do not know the calling controller's type: they reach its members by name through
// Qt's meta-object system. Flags and names are Q_PROPERTYs ("isFileUploading", "isFileSelected",
// "firstImageName", "selectedIndex", "isSavingSignature", "writingImageName"), written with
// QObject::setProperty and read with QObject::property; the operations "saveMediaData(QString)",
// "saveWritingData()" and "resetThenFetch(int, QString)" (ListController's entry to
// common_utils::resetThenFetchNewData) are Q_INVOKABLE methods called with
// QMetaObject::invokeMethod. A controller that lacks a member it needs is refused before anything starts
// (a programming error, logged). Every step after an await checks that the controller still lives; the
// result of an upload whose controller was disposed is dropped.
// The single picture slot's members under the names the upload operations use, for a controller class that
// declares the signal `uploadChanged()`: the three properties, their accessors and their fields.
#define MIVORA_UPLOAD_MEMBERS                                                                                     \
    Q_PROPERTY(QString firstImageName READ firstImageName WRITE setFirstImageName NOTIFY uploadChanged)           \
    Q_PROPERTY(bool isFileSelected READ isFileSelected WRITE setFileSelected NOTIFY uploadChanged)                \
    Q_PROPERTY(bool isFileUploading READ isFileUploading WRITE setFileUploading NOTIFY uploadChanged)             \
public:                                                                                                           \
    QString firstImageName() const { return firstImageName_; }                                                    \
    void setFirstImageName(const QString& name) { setUploadMember(firstImageName_, name); }                        \
    bool isFileSelected() const { return isFileSelected_; }                                                       \
    void setFileSelected(bool selected) { setUploadMember(isFileSelected_, selected); }                           \
    bool isFileUploading() const { return isFileUploading_; }                                                     \
    void setFileUploading(bool uploading) { setUploadMember(isFileUploading_, uploading); }                       \
                                                                                                                  \
private:                                                                                                          \
    template <class T> void setUploadMember(T& member, const T& value)                                            \
    {                                                                                                             \
        if (member == value)                                                                                      \
            return;                                                                                               \
        member = value;                                                                                           \
        emit uploadChanged();                                                                                     \
    }                                                                                                             \
    QString firstImageName_;                                                                                      \
    bool isFileSelected_ = false;                                                                                 \
    bool isFileUploading_ = false;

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

// One picture for the controller's single picture slot; `prepareUploader` starts it without waiting.
QCoro::Task<> uploadFile(QObject* controller, QString folder);
void prepareUploader(QObject* controller, const QString& folder);
// Empties "firstImageName" and clears "isFileSelected" and "isFileUploading".
void removeImage(QObject* controller);
// The writing-pad image: uploads it to "documents", sets "writingImageName", calls "saveWritingData".
QCoro::Task<> uploadWriting(QObject* controller, QByteArray bytes);

} // namespace common_utils

namespace dynamic_utils {

// Several pictures to "documents", each recorded through the controller's "saveMediaData"; stops at the
// first refused or failed file. After the last one, 1 s later, clears "isFileUploading" and refetches the
// tab "selectedIndex" - 1 with the reason "server".
QCoro::Task<> uploadMultipleFile(QObject* controller);

} // namespace dynamic_utils

namespace api_utils {

// Uploads the bytes to "common/media/" + folder with GlobalController::uploadPercent following the progress;
// the stored file name. Fails with ApiError (banner shown) like every request, and when "data" is not text.
QCoro::Task<QString> serverImageUpload(QString folder, QByteArray bytes);

} // namespace api_utils

// The upload operations for QML: the picture areas of the forms call these with their controller.
class MediaUploads : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static MediaUploads& instance();
    static MediaUploads* create(QQmlEngine*, QJSEngine*);

    Q_INVOKABLE void prepareUploader(QObject* controller, const QString& folder);
    Q_INVOKABLE void removeImage(QObject* controller);
    Q_INVOKABLE void uploadMultipleFile(QObject* controller);
    // The media address, or "" when there is no readable token.
    Q_INVOKABLE QString mediaPath(const QString& folder, const QString& fileName) const;

private:
    MediaUploads() = default;
};

// Checked access to a controller's members by name.
class ControllerMembers {
public:
    explicit ControllerMembers(QObject* controller) : controller_(controller) {}

    // True when every name is a writable property (or, for names ending in "()", an invokable method);
    // logs the first missing one.
    bool offers(std::initializer_list<const char*> properties, std::initializer_list<const char*> methods = {}) const;
    bool alive() const { return !controller_.isNull(); }
    QObject* object() const { return controller_.data(); }

    void set(const char* name, const QVariant& value) const;
    QVariant get(const char* name) const;

private:
    QPointer<QObject> controller_;
};
