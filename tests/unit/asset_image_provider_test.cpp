// The data folder's picture reader: pictures fitted within the size asked for, read in their suffix's format only,
// and nothing outside the data folder.

#include "asset_image_provider.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class AssetImageProviderTest : public ::testing::Test {
protected:
    // The data folder, with a picture beside it.
    QTemporaryDir root;
    QString data;

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        data = root.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir(data).mkpath(QStringLiteral("assets/images")));
        QImage wide(400, 200, QImage::Format_ARGB32);
        wide.fill(QColor(20, 90, 160));
        ASSERT_TRUE(wide.save(data + QStringLiteral("/assets/images/wide.png"), "PNG"));
        // A JPEG under a PNG name: read only as what its name says.
        ASSERT_TRUE(wide.save(data + QStringLiteral("/assets/images/misnamed.png"), "JPEG"));
        ASSERT_TRUE(wide.save(root.filePath(QStringLiteral("outside.png")), "PNG"));
    }
};

TEST_F(AssetImageProviderTest, FitsWithinTheAskedSizeKeepingProportionsAndNeverEnlarges)
{
    struct Case {
        QSize asked;
        QSize read;
    };
    const Case cases[] = {
        {{}, {400, 200}},
        {{100, 100}, {100, 50}},
        {{300, 0}, {300, 150}},
        {{0, 50}, {100, 50}},
        {{800, 800}, {400, 200}},
        {{400, 200}, {400, 200}},
    };
    AssetImageProvider provider(data);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asked.width() << "x" << c.asked.height());
        QSize size;
        const QImage image = provider.requestImage(QStringLiteral("assets/images/wide.png"), &size, c.asked);
        EXPECT_EQ(image.size(), c.read);
        EXPECT_EQ(size, c.read);
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(20, 90, 160));
    }
}

TEST_F(AssetImageProviderTest, ReadsNothingOutsideTheDataFolderOrUnderAnotherFormatsName)
{
    AssetImageProvider provider(data);
    for (const char* id : {"assets/images/misnamed.png", "assets/images/missing.png", "../outside.png",
             "assets/../../outside.png", "", "/etc/passwd"}) {
        SCOPED_TRACE(id);
        QSize size(1, 1);
        EXPECT_TRUE(provider.requestImage(QString::fromLatin1(id), &size, {}).isNull());
        EXPECT_TRUE(size.isEmpty());
    }
    EXPECT_FALSE(AssetImageProvider::read(root.filePath(QStringLiteral("outside.png")), {}).isNull())
        << "the file beside the data folder is readable";
}

} // namespace
