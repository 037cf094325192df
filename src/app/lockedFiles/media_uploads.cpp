/*
 * Takes pictures from the picker or the writing pad to the server and builds the addresses they
 * are shown under. A picked file is compressed through a channel, read back, checked for size and
 * posted; the file name in the reply goes to the slot or to its owner's hooks. The coroutines hold
 * the slot through a guarded pointer and test it after each wait, since its controller can go
 * meanwhile. Writing-pad bytes skip the compression and the size check. A QML singleton at the end
 * forwards to these functions.
 */
#include "media_uploads.h"

#include "app_config.h"
#include "app_environment.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "controller_registry.h"
#include "global_controller.h"
#include "image_picker.h"
#include "session_utils.h"
#include "timer_source.h"

#include <mivora/channels.h>

#include <QCoro/QCoroFuture>

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Texts built outside the coroutines (g++ 12 cannot build string literals inside one).
QString text(const char16_t* value)
{
    return QString::fromUtf16(value);
}

constexpr char16_t compressChannel[] = u"mivora/image_compress";
constexpr char16_t fileSizeNotAllowed[] = u"File Size Not Allowed";
constexpr char16_t noFileSelected[] = u"No File Selected";
constexpr char16_t noMediaSelected[] = u"No Media Selected";
constexpr char16_t imageNotReadable[] = u"Image Not Readable";
constexpr char16_t warningKind[] = u"warning";

void warn(const char16_t* message)
{
    common_widgets::myMaterialBanner(text(message), warningKind);
}

// One path segment: everything but the unreserved characters is encoded. An empty segment, "." and ".."
// would move the address out of its folder (URLs treat "%2E" as "."), so they are refused.
QString pathSegment(const QString& value)
{
    if (value.isEmpty() || value == u"." || value == u"..")
        throw std::invalid_argument("media address: not a file or folder name");
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QVariantMap compressArguments(const QString& path, int quality)
{
    return {{QStringLiteral("path"), path}, {QStringLiteral("quality"), quality},
        {QStringLiteral("format"), QStringLiteral("webp")}};
}

// A result without "path" gives an empty path, which cannot be opened, so the caller ends with the
// unreadable-image warning.
QString compressedPath(const mivora::engine::ChannelResult& result)
{
    return result.map().value(QStringLiteral("path")).toString();
}

// Nobody waits for the answer: the callback is empty, and a failed discard goes unnoticed.
void discardCompressed(const QString& path)
{
    if (auto* channels = AppEnvironment::instance().channels())
        channels->call(text(compressChannel), QStringLiteral("discard"), {{QStringLiteral("path"), path}}, nullptr,
            [](const mivora::engine::ChannelResult&) {});
}

std::optional<QByteArray> readCompressed(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // Closed before the discard, so the channel is not asked to drop a file that is still open
    // here.
    file.close();
    discardCompressed(path);
    return bytes;
}

QString mediaApiPath(const QString& folder)
{
    return QStringLiteral("common/media/") + folder;
}

// The reply's "data": the stored file name, a text that is not empty.
QString storedFileName(const mivora::Json& reply)
{
    // The order matters: reading a missing key of a const Json is undefined, and get_ref throws
    // its own error on a value that is no string. The return below relies on failInvalidReply
    // throwing.
    if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_string()
        || reply["data"].get_ref<const std::string&>().empty())
        api_utils::failInvalidReply(mivora::DecodeError("reply", "data", "not a file name"));
    return QString::fromStdString(reply["data"].get<std::string>());
}

// Logs a slot that cannot run an upload that calls its owner back (a programming error).
bool hasHooks(const UploadSlot* slot, const char* upload)
{
    // A null slot is refused silently, as its controller may simply be gone; only a live slot
    // without hooks is logged.
    if (slot && !slot->hooks())
        qWarning("upload: %s needs a slot with its owner's hooks", upload);
    return slot && slot->hooks();
}

} // namespace

namespace upload_rules {

int compressQuality(qint64 pickedBytes)
{
    // The comparison is strict: 1,500,000 bytes still gives 80, and 1,500,001 gives 50.
    return pickedBytes > lowQualityAbove ? lowQuality : normalQuality;
}

} // namespace upload_rules

namespace common_utils {

QString mediaPathFor(const QString& dbName, const QString& folder, const QString& fileName)
{
    // For example, "clinic", "documents" and "a b/c.webp" end in
    // "clinic/documents/a%20b%2Fc.webp".
    return app_config::mediaBase() + QStringLiteral("tarnWell/_media/") + pathSegment(dbName) + u'/'
        + pathSegment(folder) + u'/' + pathSegment(fileName);
}

QString prepareMediaPath(const QString& folder, const QString& fileName)
{
    const QVariant dbName = decodeToken().value(QStringLiteral("newDbName"));
    // The type is checked first because toString would also turn a number into text and let it
    // pass as a name.
    if (dbName.typeId() != QMetaType::QString || dbName.toString().isEmpty())
        throw TokenError("token: no clinic database name");
    return mediaPathFor(dbName.toString(), folder, fileName);
}

bool isFileSizeAcceptable(qint64 bytes)
{
    if (bytes < upload_rules::sizeLimit)
        return true;
    warn(fileSizeNotAllowed);
    return false;
}

QCoro::Task<std::optional<QByteArray>> compressPicture(QString path)
{
    auto* channels = AppEnvironment::instance().channels();
    const QFileInfo picked(path);
    if (!channels || !picked.isFile()) {
        warn(imageNotReadable);
        co_return std::nullopt;
    }
    // Quality follows the picked size, while the limit below applies to the compressed size. A
    // picked file of 5,000,000 bytes is compressed at 50 and accepted if the result is under
    // 3,000,000.
    const auto args = compressArguments(path, upload_rules::compressQuality(picked.size()));
    const mivora::engine::ChannelResult result
        = co_await channels->call(text(compressChannel), QStringLiteral("compress"), args);
    if (!result.ok()) {
        warn(imageNotReadable);
        co_return std::nullopt;
    }
    // Reading also discards the compressed file, so a picture refused for its size below leaves
    // none behind.
    const std::optional<QByteArray> bytes = readCompressed(compressedPath(result));
    if (!bytes) {
        warn(imageNotReadable);
        co_return std::nullopt;
    }
    if (!isFileSizeAcceptable(bytes->size()))
        co_return std::nullopt;
    co_return bytes;
}

QCoro::Task<> uploadFile(UploadSlot* slot, QString folder)
{
    const QPointer<UploadSlot> guard(slot);
    if (!guard)
        co_return;
    const QStringList picked = co_await ImagePicker::instance().pick(false);
    if (!guard)
        co_return;
    if (picked.isEmpty()) {
        warn(noFileSelected);
        co_return;
    }
    // Set only once something was picked, so a cancelled pick leaves the slot untouched. From here
    // each path leads to the reset at the end, provided the slot still lives.
    guard->setFileUploading(true);
    const std::optional<QByteArray> bytes = co_await compressPicture(picked.first());
    // The slot may have gone during compression; then nothing is sent.
    if (bytes && guard) {
        try {
            const QString stored = co_await api_utils::serverImageUpload(folder, *bytes);
            if (guard) {
                guard->setFirstImageName(stored);
                guard->setFileSelected(true);
            }
        } catch (const std::exception&) {
            // The REST client has shown the banner; the chosen picture stays as it was.
        }
    }
    if (guard)
        guard->setFileUploading(false);
}

void prepareUploader(UploadSlot* slot, const QString& folder)
{
    // A QCoro task starts at once and runs on when the returned object is dropped. The coroutine
    // takes the folder by value, so it does not depend on this reference.
    uploadFile(slot, folder); // not awaited
}

void removeImage(UploadSlot* slot)
{
    if (!slot)
        return;
    slot->setFirstImageName(QString());
    slot->setFileSelected(false);
    slot->setFileUploading(false);
}

QCoro::Task<> uploadWriting(UploadSlot* slot, QByteArray bytes, QByteArray requestKey, QByteArrayList replaces)
{
    const QPointer<UploadSlot> guard(slot);
    if (!hasHooks(guard, "the writing-pad upload"))
        co_return;
    // Cleared here only on failure; after a success it is still on when saveWritingData is called.
    guard->setSavingSignature(true);
    QString stored;
    try {
        stored = co_await api_utils::serverImageUpload(
            text(upload_rules::documents), bytes, requestKey, std::move(replaces));
    } catch (const std::exception&) {
        if (guard)
            guard->setSavingSignature(false);
        co_return;
    }
    if (!guard)
        co_return;
    // Stored before the hook runs, so the owner can already read the new name from the slot.
    guard->setWritingImageName(stored);
    guard->hooks()->saveWritingData();
}

} // namespace common_utils

namespace dynamic_utils {

QCoro::Task<> uploadMultipleFile(UploadSlot* slot)
{
    const QPointer<UploadSlot> guard(slot);
    if (!hasHooks(guard, "the multi-file upload"))
        co_return;
    const QStringList picked = co_await ImagePicker::instance().pick(true);
    if (!guard)
        co_return;
    if (picked.isEmpty()) {
        warn(noMediaSelected);
        co_return;
    }
    guard->setFileUploading(true);
    const QString folder = text(upload_rules::documents);
    // Files go one at a time, and those already recorded stay when a later one fails. With three
    // picked and the second refused, the first is recorded, the third is not tried and no refetch
    // follows.
    for (const QString& path : picked) {
        const std::optional<QByteArray> bytes = co_await common_utils::compressPicture(path);
        if (!guard)
            co_return;
        if (!bytes) {
            guard->setFileUploading(false);
            co_return;
        }
        // Stays empty when the upload throws, which is how the failure reaches the check after the
        // guard.
        std::optional<QString> stored;
        try {
            stored = co_await api_utils::serverImageUpload(folder, *bytes);
        } catch (const std::exception&) {
        }
        if (!guard)
            co_return;
        if (!stored) {
            guard->setFileUploading(false);
            co_return;
        }
        guard->hooks()->saveMediaData(*stored);
    }
    if (!guard)
        co_return;
    mivora::TimerSource::current()
        .singleShot(1s, guard.data(),
            [guard] {
                // Tested again because the slot can go during the second of waiting. A
                // selectedIndex of 2 refetches tab 1.
                if (!guard)
                    return;
                guard->setFileUploading(false);
                guard->hooks()->refetchAfterUpload(guard->selectedIndex() - 1);
            })
        .release();
}

} // namespace dynamic_utils

namespace api_utils {

QCoro::Task<QString> serverImageUpload(QString folder, QByteArray bytes, QByteArray requestKey, QByteArrayList replaces)
{
    GlobalController* global = nullptr;
    // Without a live GlobalController the upload still runs, only with no progress setter.
    if (ControllerRegistry::instance().isLive(QString::fromLatin1(GlobalController::staticMetaObject.className())))
        global = &ControllerRegistry::instance().find<GlobalController>();
    QPointer<GlobalController> progress(global);
    BasicApiProvider::ProgressSetter setter;
    if (global)
        setter = [progress](double percent) {
            if (progress)
                progress->setUploadPercent(percent);
        };
    const mivora::Json reply = co_await BasicApiProvider::formApi(
        mediaApiPath(folder), bytes, global, std::move(setter), requestKey, std::move(replaces));
    co_return storedFileName(reply);
}

} // namespace api_utils

MediaUploads& MediaUploads::instance()
{
    // Never deleted, so it stays valid for any use while the application shuts down.
    static auto* uploads = new MediaUploads;
    return *uploads;
}

MediaUploads* MediaUploads::create(QQmlEngine*, QJSEngine*)
{
    // Without this the QML engine would take ownership of the object and delete it, although C++
    // code shares the same instance.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void MediaUploads::prepareUploader(UploadSlot* slot, const QString& folder)
{
    common_utils::prepareUploader(slot, folder);
}

void MediaUploads::removeImage(UploadSlot* slot)
{
    common_utils::removeImage(slot);
}

void MediaUploads::uploadMultipleFile(UploadSlot* slot)
{
    dynamic_utils::uploadMultipleFile(slot); // not awaited
}

QString MediaUploads::mediaPath(const QString& folder, const QString& fileName) const
{
    // A QML binding gets no exception: a refused name such as ".." yields "" just as an unreadable
    // token does.
    try {
        return common_utils::prepareMediaPath(folder, fileName);
    } catch (const std::exception&) {
        return QString();
    }
}
