#pragma once

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>

class QQmlEngine;

// The image cache of the views: QML images keep decoded pictures in Qt's in-memory pixmap cache (`cache:
// true`), and every network access of the QML engine goes through a disk cache in the user's cache folder.
// Stored media never change (each upload gets a new name), so requests below the media address are answered
// from the disk cache whenever it holds them; other addresses follow the HTTP cache rules.
class MediaNetworkAccessManager : public QNetworkAccessManager {
    Q_OBJECT
public:
    explicit MediaNetworkAccessManager(const QString& cacheFolder, QObject* parent = nullptr);

    // Whether the address lies below the media base's "tarnWell/_media/".
    static bool isMediaAddress(const QUrl& url);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override;
};

class MediaCacheFactory : public QQmlNetworkAccessManagerFactory {
public:
    // Sets the factory on the engine (before it loads anything), and the round pictures of the avatars
    // ("image://round/") fetched through a disk cache beside it. An empty folder means the user's cache folder +
    // "/media".
    static void install(QQmlEngine& engine, const QString& cacheFolder = QString());

    explicit MediaCacheFactory(QString cacheFolder) : cacheFolder_(std::move(cacheFolder)) {}
    QNetworkAccessManager* create(QObject* parent) override;

private:
    QString cacheFolder_;
};
