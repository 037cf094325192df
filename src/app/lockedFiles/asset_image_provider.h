#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>

// Pictures of the data folder: "image://asset/<path below the data folder>", read on the thread that asks (the
// window's, for an Image that is not asynchronous) in the format its suffix names, and scaled down to fit the
// requested size with its proportions kept, as Qt's own file loader does. Qt's loader asks every image-format
// plugin about a file first, loading each (Qt Pdf and Qt Svg among them) before the first picture shows.
class AssetImageProvider : public QQuickImageProvider {
public:
    // The name the provider is added to the QML engine under.
    static constexpr auto name = "asset";

    // The image address of `path` below the data folder.
    static QUrl urlOf(const QString& path);

    explicit AssetImageProvider(QString dataFolder);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The picture at `path` in its suffix's format, fitted within `bound` (a side of 0 or less leaves that side
    // free) when it is larger; a null image when the file is missing, unreadable or not of that format.
    static QImage read(const QString& path, const QSize& bound);

private:
    QString dataFolder_;
};
