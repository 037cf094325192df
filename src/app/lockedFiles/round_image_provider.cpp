/*
 * Serves pictures cut to circles to QML without blocking the thread that asks. A request returns
 * its response at once, while a queued call on the network manager's thread starts the fetch, and
 * a pool thread then decodes and cuts the bytes. Each path ends in `finish`, which stores the
 * image or the error and signals the response. The state they share is held by shared pointer from
 * both the response and the pending work, so either may go first.
 */
#include "round_image_provider.h"

#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <memory>

namespace {

// What the fetch and the cut share with the response, which the image reader may drop at any time.
struct Shared {
    QMutex mutex;
    class RoundImageResponse* response = nullptr; // null once the response is gone
    QImage image;
    QString error;
};

class RoundImageResponse : public QQuickImageResponse {
public:
    explicit RoundImageResponse(std::shared_ptr<Shared> shared)
        : shared_(std::move(shared))
    {
        // Set without the lock because no other thread holds the shared state until the response
        // has been built.
        shared_->response = this;
    }
    ~RoundImageResponse() override
    {
        // Waits for a `finish` in progress, so the response cannot go between that function's null
        // check and its signal.
        QMutexLocker lock(&shared_->mutex);
        shared_->response = nullptr;
    }

    QQuickTextureFactory* textureFactory() const override
    {
        QMutexLocker lock(&shared_->mutex);
        return QQuickTextureFactory::textureFactoryForImage(shared_->image);
    }
    QString errorString() const override
    {
        QMutexLocker lock(&shared_->mutex);
        return shared_->error;
    }

private:
    std::shared_ptr<Shared> shared_;
};

// Ends the response (when it is still wanted) with the image or the error.
void finish(const std::shared_ptr<Shared>& shared, QImage image, QString error)
{
    // Held through the signal as well, which keeps the response's destructor waiting until the
    // emit is over.
    QMutexLocker lock(&shared->mutex);
    shared->image = std::move(image);
    shared->error = std::move(error);
    if (shared->response)
        emit shared->response->finished();
}

} // namespace

RoundImageProvider::RoundImageProvider(QNetworkAccessManager* network)
    : network_(network)
{
}

QQuickImageResponse* RoundImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    auto shared = std::make_shared<Shared>();
    auto* response = new RoundImageResponse(shared);
    const QUrl address(QUrl::fromPercentEncoding(id.toUtf8()));
    // A request of 48 x 0 gives 48; an invalid size gives 0, which later stands for the picture's
    // own shorter side.
    const int side = requestedSize.isValid() ? std::max(requestedSize.width(), requestedSize.height()) : 0;
    // The network lives on the window's thread; the reader's thread only waits for the answer.
    QMetaObject::invokeMethod(network_, [network = QPointer<QNetworkAccessManager>(network_), shared, address, side] {
        if (!network || !address.isValid()) {
            finish(shared, {}, QStringLiteral("no picture"));
            return;
        }
        QNetworkReply* reply = network->get(QNetworkRequest(address));
        // With the reply as context, this runs on the reply's thread and is dropped if the reply
        // is destroyed first.
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, shared, side] {
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError) {
                finish(shared, {}, reply->errorString());
                return;
            }
            // Read here because the reply is about to be deleted; the pool task keeps its own
            // handle on the bytes.
            const QByteArray bytes = reply->readAll();
            QThreadPool::globalInstance()->start([bytes, shared, side] {
                const QImage picture = QImage::fromData(bytes);
                if (picture.isNull()) {
                    finish(shared, {}, QStringLiteral("not a picture"));
                    return;
                }
                finish(shared, roundCut(picture, side > 0 ? side : std::min(picture.width(), picture.height())), {});
            });
        });
    });
    return response;
}

QImage RoundImageProvider::roundCut(const QImage& picture, int side)
{
    if (picture.isNull() || side < 1)
        return {};
    const int square = std::min(picture.width(), picture.height());
    // For 640 x 480 the square is 480 and starts at x = 80, y = 0.
    const QRect middle((picture.width() - square) / 2, (picture.height() - square) / 2, square, square);
    const QImage scaled = picture.copy(middle).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the corners are clear only because of this fill.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The scaled picture becomes the brush, its origin at the top left of `out`, so the ellipse
    // paints it in place with a smoothed edge.
    painter.setBrush(scaled);
    painter.drawEllipse(QRectF(0, 0, side, side));
    painter.end();
    return out;
}
