// Image compression on real generated pictures: what is written, and what the quality does to it.

#include "plugin_test_support.h"

#include <mivora/plugins/image_compress.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>

namespace mivora::testing {
namespace {

class ImageCompressTest : public PluginTest {
protected:
    void SetUp() override { RegisterImageCompressPlugin(&registrar); }

    ChannelResult compress(const QVariantMap& args)
    {
        return call(QStringLiteral("mivora/image_compress"), QStringLiteral("compress"), args);
    }
    ChannelResult discard(const QString& path)
    {
        return call(
            QStringLiteral("mivora/image_compress"), QStringLiteral("discard"), {{QStringLiteral("path"), path}});
    }

    // A photo-like picture: gradients with grain, so that the quality shows in the size.
    QString photo(const QString& name, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const int grain = int(random.bounded(40));
                line[x] = qRgb((x * 255 / size.width() + grain) % 256, (y * 255 / size.height() + grain) % 256,
                    (x + y + grain) % 256);
            }
        }
        const QString path = data.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
};

TEST_F(ImageCompressTest, WritesAJpegWhoseSizeFollowsTheQuality)
{
    const QString source = photo(QStringLiteral("photo.png"), QSize(1600, 1200));
    QList<qint64> sizes;
    for (const int quality : {90, 50, 20}) {
        SCOPED_TRACE(quality);
        const ChannelResult result = compress({{QStringLiteral("path"), source}, {QStringLiteral("quality"), quality}});
        ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
        const QVariantMap reply = result.map();
        const QString path = reply.value(QStringLiteral("path")).toString();
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.peek(3).startsWith("\xFF\xD8\xFF")) << "not a JPEG file";
        EXPECT_EQ(reply.value(QStringLiteral("size")).toLongLong(), written.size());
        EXPECT_EQ(reply.value(QStringLiteral("format")).toString(), QStringLiteral("jpeg"));
        EXPECT_EQ(reply.value(QStringLiteral("sourceSize")).toLongLong(), QFileInfo(source).size());
        EXPECT_EQ(QImageReader(path).size(), QSize(1600, 1200));
        EXPECT_EQ(written.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        sizes << written.size();
    }
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_GT(sizes[1], sizes[2]);
}

TEST_F(ImageCompressTest, TransparentPartsBecomeWhite)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(16, 16, 32, 32, Qt::red);
    const QString source = data.filePath(QStringLiteral("badge.png"));
    ASSERT_TRUE(image.save(source));

    const ChannelResult result = compress({{QStringLiteral("path"), source}, {QStringLiteral("quality"), 95}});
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    const QImage written(result.map().value(QStringLiteral("path")).toString());
    EXPECT_GT(qGray(written.pixel(2, 2)), 240);
    EXPECT_GT(qRed(written.pixel(32, 32)), 200);
    EXPECT_LT(qGreen(written.pixel(32, 32)), 60);
}

TEST_F(ImageCompressTest, RefusesWhatItCannotCompress)
{
    const QString text = data.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    const QString source = photo(QStringLiteral("small.png"), QSize(40, 30));

    const QVariantMap cases[] = {
        {{QStringLiteral("path"), text}, {QStringLiteral("quality"), 80}},
        {{QStringLiteral("path"), data.filePath(QStringLiteral("missing.png"))}, {QStringLiteral("quality"), 80}},
        {{QStringLiteral("path"), source}, {QStringLiteral("quality"), 101}},
        {{QStringLiteral("path"), source}, {QStringLiteral("quality"), QStringLiteral("80")}},
        {{QStringLiteral("path"), source}},
        {{QStringLiteral("path"), source}, {QStringLiteral("quality"), 80},
            {QStringLiteral("format"), QStringLiteral("bmp")}},
    };
    for (const QVariantMap& args : cases) {
        SCOPED_TRACE(QDebug::toString(args).toStdString());
        EXPECT_EQ(compress(args).error().code, ChannelErrorCode::InvalidArgument);
    }
}

TEST_F(ImageCompressTest, DiscardsOnlyFilesItWrote)
{
    const QString source = photo(QStringLiteral("photo.png"), QSize(120, 90));
    const ChannelResult result = compress({{QStringLiteral("path"), source}, {QStringLiteral("quality"), 80}});
    ASSERT_TRUE(result.ok());
    const QString written = result.map().value(QStringLiteral("path")).toString();

    EXPECT_EQ(discard(source).error().code, ChannelErrorCode::Refused);
    EXPECT_TRUE(QFileInfo::exists(source));
    EXPECT_TRUE(discard(written).ok());
    EXPECT_FALSE(QFileInfo::exists(written));
    EXPECT_EQ(discard(written).error().code, ChannelErrorCode::Refused);
}

} // namespace
} // namespace mivora::testing
