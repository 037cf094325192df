/*
 * Puts a QML engine's network traffic behind disk caches and lets media pictures be served from
 * disk without asking the server again. Installing gives the engine a factory whose managers each
 * build their own cache on one folder, while the round pictures get a separate manager that is a
 * child of the engine. Each request passes through the manager's override, which changes the cache
 * attributes of media GETs and leaves other requests as they came.
 */
#include "media_cache.h"

#include "app_config.h"
#include "round_image_provider.h"

#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QStandardPaths>

namespace {

// Limits each manager's cache separately, at 209,715,200 bytes, so the two folders together may
// hold twice that.
constexpr qint64 diskCacheBytes = 200LL * 1024 * 1024;

} // namespace

MediaNetworkAccessManager::MediaNetworkAccessManager(const QString& cacheFolder, QObject* parent)
    : QNetworkAccessManager(parent)
{
    auto* cache = new QNetworkDiskCache(this);
    cache->setCacheDirectory(cacheFolder);
    cache->setMaximumCacheSize(diskCacheBytes);
    setCache(cache);
}

bool MediaNetworkAccessManager::isMediaAddress(const QUrl& url)
{
    // The root ends in "/", so a sibling folder such as "_media2/" does not match. QUrl reports an
    // unwritten port as -1, so an address that spells out the default port differs from one that
    // omits it.
    const QUrl root(app_config::mediaBase() + QStringLiteral("tarnWell/_media/"));
    return url.scheme() == root.scheme() && url.host() == root.host() && url.port() == root.port()
        && url.path(QUrl::FullyEncoded).startsWith(root.path(QUrl::FullyEncoded));
}

QNetworkReply* MediaNetworkAccessManager::createRequest(Operation op, const QNetworkRequest& request, QIODevice* data)
{
    if (op != GetOperation || !isMediaAddress(request.url()))
        return QNetworkAccessManager::createRequest(op, request, data);
    QNetworkRequest cached(request);
    // PreferCache accepts a stale entry and goes to the network only when there is none.
    cached.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    cached.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    return QNetworkAccessManager::createRequest(op, cached, data);
}

void MediaCacheFactory::install(QQmlEngine& engine, const QString& cacheFolder)
{
    const QString folder = cacheFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/media")
        : cacheFolder;
    // The engine does not own its factory: it goes with the engine.
    auto* factory = new MediaCacheFactory(folder);
    engine.setNetworkAccessManagerFactory(factory);
    // QObject emits destroyed after QQmlEngine's own destructor has run, so the factory outlives
    // the engine's teardown.
    QObject::connect(&engine, &QObject::destroyed, [factory] { delete factory; });
    // A disk cache of its own: two caches never write one folder.
    engine.addImageProvider(QStringLiteral("round"),
        new RoundImageProvider(new MediaNetworkAccessManager(folder + QStringLiteral("/round"), &engine)));
}

QNetworkAccessManager* MediaCacheFactory::create(QObject* parent)
{
    return new MediaNetworkAccessManager(cacheFolder_, parent);
}
