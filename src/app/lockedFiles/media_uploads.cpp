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
#include <QMetaMethod>
#include <QMetaProperty>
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
constexpr char16_t serverReason[] = u"server";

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

QString compressedPath(const mivora::engine::ChannelResult& result)
{
    return result.map().value(QStringLiteral("path")).toString();
}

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
    if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_string()
        || reply["data"].get_ref<const std::string&>().empty())
        api_utils::failInvalidReply(mivora::DecodeError("reply", "data", "not a file name"));
    return QString::fromStdString(reply["data"].get<std::string>());
}

void invoke(QObject* controller, const char* method)
{
    QMetaObject::invokeMethod(controller, method, Qt::DirectConnection);
}

void invoke(QObject* controller, const char* method, const QString& argument)
{
    QMetaObject::invokeMethod(controller, method, Qt::DirectConnection, Q_ARG(QString, argument));
}

void refreshTab(QObject* controller, int tabIndex)
{
    QMetaObject::invokeMethod(controller, "resetThenFetch", Qt::DirectConnection, Q_ARG(int, tabIndex),
        Q_ARG(QString, text(serverReason)));
}

} // namespace

namespace upload_rules {

int compressQuality(qint64 pickedBytes)
{
    return pickedBytes > lowQualityAbove ? lowQuality : normalQuality;
}

} // namespace upload_rules

bool ControllerMembers::offers(
    std::initializer_list<const char*> properties, std::initializer_list<const char*> methods) const
{
    if (!controller_) {
        qWarning("upload: the controller is gone");
        return false;
    }
    const QMetaObject* meta = controller_->metaObject();
    for (const char* name : properties) {
        const int index = meta->indexOfProperty(name);
        if (index < 0 || !meta->property(index).isWritable()) {
            qWarning("upload: %s has no writable property %s", meta->className(), name);
            return false;
        }
    }
    for (const char* signature : methods) {
        if (meta->indexOfMethod(QMetaObject::normalizedSignature(signature).constData()) < 0) {
            qWarning("upload: %s has no invokable %s", meta->className(), signature);
            return false;
        }
    }
    return true;
}

void ControllerMembers::set(const char* name, const QVariant& value) const
{
    if (controller_)
        controller_->setProperty(name, value);
}

QVariant ControllerMembers::get(const char* name) const
{
    return controller_ ? controller_->property(name) : QVariant();
}

namespace common_utils {

QString mediaPathFor(const QString& dbName, const QString& folder, const QString& fileName)
{
    return app_config::mediaBase() + QStringLiteral("tarnWell/_media/") + pathSegment(dbName) + u'/'
        + pathSegment(folder) + u'/' + pathSegment(fileName);
}

QString prepareMediaPath(const QString& folder, const QString& fileName)
{
    const QVariant dbName = decodeToken().value(QStringLiteral("newDbName"));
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
    const auto args = compressArguments(path, upload_rules::compressQuality(picked.size()));
    const mivora::engine::ChannelResult result = co_await channels->call(text(compressChannel), QStringLiteral("compress"), args);
    if (!result.ok()) {
        warn(imageNotReadable);
        co_return std::nullopt;
    }
    const std::optional<QByteArray> bytes = readCompressed(compressedPath(result));
    if (!bytes) {
        warn(imageNotReadable);
        co_return std::nullopt;
    }
    if (!isFileSizeAcceptable(bytes->size()))
        co_return std::nullopt;
    co_return bytes;
}

QCoro::Task<> uploadFile(QObject* controller, QString folder)
{
    const ControllerMembers members(controller);
    if (!members.offers({"isFileUploading", "isFileSelected", "firstImageName"}))
        co_return;
    const QStringList picked = co_await ImagePicker::instance().pick(false);
    if (!members.alive())
        co_return;
    if (picked.isEmpty()) {
        warn(noFileSelected);
        co_return;
    }
    members.set("isFileUploading", true);
    const std::optional<QByteArray> bytes = co_await compressPicture(picked.first());
    if (bytes && members.alive()) {
        try {
            const QString stored = co_await api_utils::serverImageUpload(folder, *bytes);
            members.set("firstImageName", stored);
            members.set("isFileSelected", true);
        } catch (const std::exception&) {
            // The REST client has shown the banner; the chosen picture stays as it was.
        }
    }
    members.set("isFileUploading", false);
}

void prepareUploader(QObject* controller, const QString& folder)
{
    uploadFile(controller, folder);
}

void removeImage(QObject* controller)
{
    const ControllerMembers members(controller);
    if (!members.offers({"isFileUploading", "isFileSelected", "firstImageName"}))
        return;
    members.set("firstImageName", QString());
    members.set("isFileSelected", false);
    members.set("isFileUploading", false);
}

QCoro::Task<> uploadWriting(QObject* controller, QByteArray bytes)
{
    const ControllerMembers members(controller);
    if (!members.offers({"isSavingSignature", "writingImageName"}, {"saveWritingData()"}))
        co_return;
    members.set("isSavingSignature", true);
    QString stored;
    try {
        stored = co_await api_utils::serverImageUpload(text(upload_rules::documents), bytes);
    } catch (const std::exception&) {
        members.set("isSavingSignature", false);
        co_return;
    }
    if (!members.alive())
        co_return;
    members.set("writingImageName", stored);
    invoke(members.object(), "saveWritingData");
}

} // namespace common_utils

namespace dynamic_utils {

QCoro::Task<> uploadMultipleFile(QObject* controller)
{
    const ControllerMembers members(controller);
    if (!members.offers(
            {"isFileUploading", "selectedIndex"}, {"saveMediaData(QString)", "resetThenFetch(int,QString)"}))
        co_return;
    const QStringList picked = co_await ImagePicker::instance().pick(true);
    if (!members.alive())
        co_return;
    if (picked.isEmpty()) {
        warn(noMediaSelected);
        co_return;
    }
    members.set("isFileUploading", true);
    const QString folder = text(upload_rules::documents);
    for (const QString& path : picked) {
        const std::optional<QByteArray> bytes = co_await common_utils::compressPicture(path);
        if (!members.alive())
            co_return;
        if (!bytes) {
            members.set("isFileUploading", false);
            co_return;
        }
        bool uploaded = false;
        QString stored;
        try {
            stored = co_await api_utils::serverImageUpload(folder, *bytes);
            uploaded = true;
        } catch (const std::exception&) {
        }
        if (!members.alive())
            co_return;
        if (!uploaded) {
            members.set("isFileUploading", false);
            co_return;
        }
        invoke(members.object(), "saveMediaData", stored);
    }
    QObject* context = members.object();
    mivora::TimerSource::current()
        .singleShot(1s, context,
            [members] {
                if (!members.alive())
                    return;
                members.set("isFileUploading", false);
                refreshTab(members.object(), members.get("selectedIndex").toInt() - 1);
            })
        .release();
}

} // namespace dynamic_utils

namespace api_utils {

QCoro::Task<QString> serverImageUpload(QString folder, QByteArray bytes)
{
    GlobalController* global = nullptr;
    if (ControllerRegistry::instance().isLive(QString::fromLatin1(GlobalController::staticMetaObject.className())))
        global = &ControllerRegistry::instance().find<GlobalController>();
    QPointer<GlobalController> progress(global);
    BasicApiProvider::ProgressSetter setter;
    if (global)
        setter = [progress](double percent) {
            if (progress)
                progress->setUploadPercent(percent);
        };
    const mivora::Json reply = co_await BasicApiProvider::formApi(mediaApiPath(folder), bytes, global, std::move(setter));
    co_return storedFileName(reply);
}

} // namespace api_utils

MediaUploads& MediaUploads::instance()
{
    static auto* uploads = new MediaUploads;
    return *uploads;
}

MediaUploads* MediaUploads::create(QQmlEngine*, QJSEngine*)
{
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void MediaUploads::prepareUploader(QObject* controller, const QString& folder)
{
    common_utils::prepareUploader(controller, folder);
}

void MediaUploads::removeImage(QObject* controller)
{
    common_utils::removeImage(controller);
}

void MediaUploads::uploadMultipleFile(QObject* controller)
{
    dynamic_utils::uploadMultipleFile(controller);
}

QString MediaUploads::mediaPath(const QString& folder, const QString& fileName) const
{
    try {
        return common_utils::prepareMediaPath(folder, fileName);
    } catch (const std::exception&) {
        return QString();
    }
}
