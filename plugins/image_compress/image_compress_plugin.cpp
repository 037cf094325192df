/*
 * Re-encodes an image file as JPEG or WebP in the temporary folder and deletes such results on
 * request. The arguments are checked in the handler, then a worker decodes, flattens and encodes
 * the image and sends the reply. A shared set of written paths links the two calls: compressing
 * adds a finished file, and discarding accepts only a path found there. The handlers and the
 * running workers own that set together, so its final clean-up waits for the last of them.
 */
#include "mivora/plugins/image_compress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSet>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <mutex>

namespace mivora::plugins::image_compress {
namespace {

using engine::ChannelResult;
using engine::Reply;

const QString channelName = QStringLiteral("mivora/image_compress");

// The files this plugin wrote and has not been asked to discard; shared with the workers.
class WrittenFiles {
public:
    // Takes no lock: this runs when the last shared owner lets go, so no handler or worker can
    // still reach the set.
    ~WrittenFiles()
    {
        for (const QString& path : std::as_const(paths_))
            QFile::remove(path);
    }
    void add(const QString& path)
    {
        const std::lock_guard lock(mutex_);
        paths_.insert(path);
    }
    // Looks up and forgets the path in one locked step, so of two calls with the same path only
    // one gets true. The text must match what add() stored; another spelling of the same path is
    // not found.
    bool take(const QString& path)
    {
        const std::lock_guard lock(mutex_);
        return paths_.remove(path);
    }

private:
    std::mutex mutex_;
    QSet<QString> paths_;
};

// A null image has no alpha channel and comes back unchanged, so compress() can test for a failed
// read after this call.
QImage opaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    // A new QImage starts with undefined pixels, which would show through wherever the source is
    // transparent.
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    return flat;
}

ChannelResult compress(const QString& source, int quality, QByteArray format, WrittenFiles& written)
{
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile())
        return ChannelResult::failure(ChannelErrorCode::InvalidArgument, QStringLiteral("no such file"));
    QImageReader reader(source);
    // Swaps the sides where the stored orientation is a quarter turn: a photo stored as 4000x3000
    // is then written and reported as 3000x4000.
    reader.setAutoTransform(true);
    const QImage image = opaque(reader.read());
    if (image.isNull())
        return ChannelResult::failure(
            ChannelErrorCode::InvalidArgument, QStringLiteral("not a readable image: %1").arg(reader.errorString()));

    // Replacing the format here keeps suffix, encoder and reply in step: "webp" without a writer
    // gives a ".jpg" file and "jpeg" in the reply.
    if (!QImageWriter::supportedImageFormats().contains(format))
        format = QByteArrayLiteral("jpeg");
    const QString suffix = format == "jpeg" ? QStringLiteral("jpg") : QString::fromLatin1(format);
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("mivora-image-XXXXXX.") + suffix));
    // The file must outlive this function, so a failure after open() has to remove it explicitly,
    // as the failed write below does.
    file.setAutoRemove(false);
    if (!file.open())
        return ChannelResult::failure(ChannelErrorCode::Failed, QStringLiteral("cannot create the compressed file"));
    QImageWriter writer(&file, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        file.remove();
        return ChannelResult::failure(
            ChannelErrorCode::Failed, QStringLiteral("cannot write the image: %1").arg(writer.errorString()));
    }
    // Closed before the size is read below, so that buffered bytes are counted too.
    file.close();
    const QString path = file.fileName();
    // Recorded before the reply is sent, so that a "discard" following at once finds the path.
    written.add(path);
    return ChannelResult::success(QVariantMap{
        {QStringLiteral("path"), path},
        {QStringLiteral("size"), QFileInfo(path).size()},
        {QStringLiteral("format"), QString::fromLatin1(format)},
        {QStringLiteral("width"), image.width()},
        {QStringLiteral("height"), image.height()},
        {QStringLiteral("sourceSize"), sourceInfo.size()},
    });
}

// The argument readers answer the reply themselves when they fail, so those branches only return;
// answering again would be a second reply to one call.
void compressCall(const QVariantMap& args, const Reply& reply, const std::shared_ptr<WrittenFiles>& written)
{
    const auto path = textArgument(args, QStringLiteral("path"), reply);
    if (!path)
        return;
    const auto quality = integerArgument(args, QStringLiteral("quality"), reply);
    if (!quality)
        return;
    if (*quality < 0 || *quality > 100) {
        reply.failure(ChannelErrorCode::InvalidArgument, QStringLiteral("quality must lie between 0 and 100"));
        return;
    }
    QString format = QStringLiteral("jpeg");
    if (args.contains(QStringLiteral("format"))) {
        const auto asked = textArgument(args, QStringLiteral("format"), reply);
        if (!asked)
            return;
        if (*asked != QLatin1String("jpeg") && *asked != QLatin1String("webp")) {
            reply.failure(ChannelErrorCode::InvalidArgument, QStringLiteral("format must be jpeg or webp"));
            return;
        }
        format = *asked;
    }
    (void)QtConcurrent::run([source = *path, quality = *quality, format = format.toLatin1(), reply, written] {
        // Works on copies of the arguments and the reply, since the handler may have returned by
        // now; the captured pointer keeps the set alive until the file is recorded.
        reply.send(compress(source, quality, format, *written));
    });
}

void discardCall(const QVariantMap& args, const Reply& reply, WrittenFiles& written)
{
    const auto path = textArgument(args, QStringLiteral("path"), reply);
    if (!path)
        return;
    if (!written.take(*path)) {
        reply.failure(ChannelErrorCode::Refused, QStringLiteral("not a file this plugin wrote"));
        return;
    }
    QFile::remove(*path);
    reply.success();
}

} // namespace
} // namespace mivora::plugins::image_compress

void RegisterImageCompressPlugin(mivora::engine::PluginRegistrar* registrar)
{
    using namespace mivora::plugins::image_compress;
    using mivora::engine::Reply;
    auto written = std::make_shared<WrittenFiles>();
    registrar->channels().registerMethods(channelName,
        {
            {QStringLiteral("compress"),
                [written](const QVariantMap& args, Reply reply) { compressCall(args, reply, written); }},
            {QStringLiteral("discard"),
                [written](const QVariantMap& args, Reply reply) { discardCall(args, reply, *written); }},
        });
}
