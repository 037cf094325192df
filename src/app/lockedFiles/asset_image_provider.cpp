/*
 * Serves pictures from one data folder to QML. requestImage cleans and checks the id before read
 * opens the file, and read sets the fitted size on the reader before decoding.
 */
#include "asset_image_provider.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <limits>
#include <utility>

AssetImageProvider::AssetImageProvider(QString dataFolder)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , dataFolder_(std::move(dataFolder))
{
}

QUrl AssetImageProvider::urlOf(const QString& path)
{
    return QUrl(QLatin1String("image://") + QLatin1String(name) + u'/' + path);
}

QImage AssetImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // Nothing outside the data folder.
    const QString relative = QDir::cleanPath(id);
    QImage image;
    // The check needs the cleaned path: "a/../../b" has become "../b" and is refused, leaving a
    // null image. A name that merely begins with two dots is refused too.
    if (!relative.isEmpty() && !relative.startsWith(QLatin1String("..")) && !QDir::isAbsolutePath(relative))
        image = read(QDir(dataFolder_).filePath(relative), requestedSize);
    if (size)
        *size = image.size();
    return image;
}

QImage AssetImageProvider::read(const QString& path, const QSize& bound)
{
    QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
    // The suffix's format alone: no plugin is asked whether it reads the file better.
    reader.setAutoDetectImageFormat(false);
    const QSize full = reader.size();
    if (full.isValid() && (bound.width() > 0 || bound.height() > 0)) {
        constexpr int unbounded = std::numeric_limits<int>::max();
        const QSize within(
            bound.width() > 0 ? bound.width() : unbounded, bound.height() > 0 ? bound.height() : unbounded);
        // Bound 200 by 0: a 400 by 300 picture becomes 200 by 150, while one of 100 by 80 is not
        // scaled up.
        if (full.width() > within.width() || full.height() > within.height())
            reader.setScaledSize(full.scaled(within, Qt::KeepAspectRatio));
    }
    return reader.read();
}
