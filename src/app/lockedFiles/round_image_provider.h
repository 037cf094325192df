#pragma once

#include <QQuickAsyncImageProvider>
#include <QString>

class QNetworkAccessManager;

// Round pictures for the avatars: "image://round/<address>" (the address percent-encoded) is the picture at that
// address, its middle square scaled to the requested size and cut to a circle with clear corners. The picture is
// cut once when it loads, so an avatar is one plain image: no canvas or layer of its own per row.
class RoundImageProvider : public QQuickAsyncImageProvider {
public:
    // `network` lives on the window's thread and fetches the pictures (through the media disk cache).
    explicit RoundImageProvider(QNetworkAccessManager* network);

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // The middle square of `picture` at `side` x `side` pixels inside a circle, transparent outside it; a null
    // image for a null picture or a side below 1.
    static QImage roundCut(const QImage& picture, int side);

private:
    QNetworkAccessManager* network_;
};
