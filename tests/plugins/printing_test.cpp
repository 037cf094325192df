// Printing where no printer exists: the document is printed into a PDF file in the Downloads folder.

#include "plugin_test_support.h"

#include <mivora/plugins/printing.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QStandardPaths>

namespace mivora::testing {
namespace {

// Two pages: an A4 slip upright, then a landscape receipt.
QByteArray slipDocument()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("Sans"), 28));
    painter.fillRect(QRect(40, 40, 300, 80), Qt::black);
    painter.drawText(QPoint(40, 200), QStringLiteral("Medicine slip"));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.newPage();
    painter.fillRect(QRect(40, 40, 500, 60), Qt::black);
    painter.end();
    return buffer.data();
}

int darkPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 100;
    return count;
}

// A rendered page as it looks on white paper.
QImage onPaper(const QImage& page)
{
    QImage paper(page.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter(&paper).drawImage(0, 0, page);
    return paper;
}

// Pixels whose grey differs by more than a quarter between two pictures of one size.
int differingPixels(const QImage& one, const QImage& other)
{
    int count = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            count += std::abs(qGray(one.pixel(x, y)) - qGray(other.pixel(x, y))) > 64;
    return count;
}

class PrintingTest : public PluginTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QPrinterInfo::availablePrinterNames().isEmpty()) << "a printer is reachable; not printing on it";
        RegisterPrintingPlugin(&registrar);
        downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QDir(downloads).removeRecursively();
    }
    ChannelResult print(const QVariantMap& args)
    {
        return call(QStringLiteral("mivora/printing"), QStringLiteral("print"), args);
    }
    QString downloads;
};

// Qt Pdf and Qt's printing come with the first call, not with the plugin. (First in the file: once loaded the
// library stays for the rest of the process.)
TEST_F(PrintingTest, ThePrintingLibraryLoadsOnTheFirstCallAndThatCallIsAnswered)
{
    constexpr char outputLibrary[] = "libmivora_plugin_printing_output.so";
    ASSERT_FALSE(libraryLoaded(outputLibrary)) << "loaded with the plugin";
    EXPECT_EQ(print({{QStringLiteral("pdf"), 3}}).error().code, ChannelErrorCode::InvalidArgument);
    EXPECT_FALSE(libraryLoaded(outputLibrary)) << "loaded for a call refused on its arguments";

    const ChannelResult printers = call(QStringLiteral("mivora/printing"), QStringLiteral("printers"));
    ASSERT_TRUE(printers.ok()) << printers.error().message.toStdString();
    EXPECT_TRUE(printers.map().value(QStringLiteral("printers")).toStringList().isEmpty());
    EXPECT_TRUE(libraryLoaded(outputLibrary));
    const ChannelResult printed = print({{QStringLiteral("pdf"), slipDocument()}});
    ASSERT_TRUE(printed.ok()) << printed.error().message.toStdString();
    EXPECT_EQ(printed.map().value(QStringLiteral("pages")).toInt(), 2);
}

TEST_F(PrintingTest, WithoutAPrinterThePagesGoIntoAPdfFileInDownloads)
{
    const QByteArray document = slipDocument();
    const ChannelResult result = print(
        {{QStringLiteral("pdf"), document}, {QStringLiteral("jobName"), QStringLiteral("../../medicineSlip.pdf")}});
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    const QVariantMap reply = result.map();
    EXPECT_EQ(reply.value(QStringLiteral("destination")).toString(), QStringLiteral("file"));
    EXPECT_EQ(reply.value(QStringLiteral("pages")).toInt(), 2);
    const QString path = reply.value(QStringLiteral("path")).toString();
    EXPECT_EQ(QFileInfo(path).absoluteFilePath(), QDir(downloads).filePath(QStringLiteral("medicineSlip.pdf")));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.peek(5) == "%PDF-");
    QPdfDocument printed;
    ASSERT_EQ(printed.load(path), QPdfDocument::Error::None);
    ASSERT_EQ(printed.pageCount(), 2);
    const QSizeF first = printed.pagePointSize(0);
    const QSizeF second = printed.pagePointSize(1);
    EXPECT_NEAR(first.width(), 595, 2);
    EXPECT_NEAR(first.height(), 842, 2);
    EXPECT_GT(second.width(), second.height());
    // Each printed page looks like the original's.
    QPdfDocument original;
    const QString originalPath = data.filePath(QStringLiteral("original.pdf"));
    QFile originalFile(originalPath);
    ASSERT_TRUE(originalFile.open(QIODevice::WriteOnly));
    originalFile.write(document);
    originalFile.close();
    ASSERT_EQ(original.load(originalPath), QPdfDocument::Error::None);
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const QSize size = original.pagePointSize(index).toSize();
        const QImage expected = onPaper(original.render(index, size));
        const QImage seen = onPaper(printed.render(index, size));
        EXPECT_GT(darkPixels(seen), 300 * 40);
        EXPECT_LT(differingPixels(expected, seen), size.width() * size.height() / 100);
    }

    // A second print of the same job never replaces the first.
    const ChannelResult again
        = print({{QStringLiteral("pdf"), document}, {QStringLiteral("jobName"), QStringLiteral("medicineSlip.pdf")}});
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(QFileInfo(again.map().value(QStringLiteral("path")).toString()).fileName(),
        QStringLiteral("medicineSlip (2).pdf"));
    EXPECT_EQ(QFileInfo(path).size(), file.size());
}

TEST_F(PrintingTest, AFileIsPrintedAsWellAsBytes)
{
    const QString source = data.filePath(QStringLiteral("receipt.pdf"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(slipDocument());
    file.close();
    const ChannelResult result = print({{QStringLiteral("path"), source}});
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(
        QFileInfo(result.map().value(QStringLiteral("path")).toString()).fileName(), QStringLiteral("document.pdf"));
}

TEST_F(PrintingTest, WhatIsNotAPdfIsRefusedAndNothingIsWritten)
{
    const QVariantMap cases[] = {
        {{QStringLiteral("pdf"), QByteArray("%PDF-1.7 but not really")}},
        {{QStringLiteral("pdf"), QStringLiteral("%PDF-1.4")}},
        {{QStringLiteral("path"), data.filePath(QStringLiteral("missing.pdf"))}},
        {},
    };
    for (const QVariantMap& args : cases) {
        SCOPED_TRACE(QDebug::toString(args).toStdString());
        EXPECT_EQ(print(args).error().code, ChannelErrorCode::InvalidArgument);
    }
    EXPECT_TRUE(QDir(downloads).isEmpty());
}

} // namespace
} // namespace mivora::testing
