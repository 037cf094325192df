// The spreadsheet export: the file opens (read back from its zipped XML), lands under the agreed name, and a
// second export that draws the same number never replaces the first.

#include "spreadsheet_export.h"

#include "banner_service.h"
#include "controller_registry.h"
#include "date_time_handler.h"
#include "global_controller.h"
#include "timer_source.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

QByteArray unzipPart(const QString& file, const QString& part)
{
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, file, part});
    if (!unzip.waitForFinished(10000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

class SpreadsheetExportTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        api_utils::setDownloadsFolder(folder_.path());
        mivora::TimerSource::install(&clock_);
        BannerService::instance().reset();
    }
    void TearDown() override
    {
        api_utils::setDownloadsFolder({});
        api_utils::setRandomDraw({});
        BannerService::instance().reset();
        mivora::TimerSource::install(nullptr);
    }

    void drawInOrder(std::deque<int> numbers)
    {
        auto queue = std::make_shared<std::deque<int>>(std::move(numbers));
        api_utils::setRandomDraw([queue] {
            const int next = queue->front();
            if (queue->size() > 1)
                queue->pop_front();
            return next;
        });
    }

    std::optional<QString> exportRows(const QVariantList& rows, const QString& base)
    {
        std::optional<QString> out;
        bool done = false;
        [](QVariantList rows, QString base, std::optional<QString>* out, bool* done) -> QCoro::Task<> {
            *out = co_await api_utils::saveXlsx(std::move(rows), std::move(base));
            *done = true;
        }(rows, base, &out, &done);
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        return out;
    }

    QTemporaryDir folder_;
    mivora::ManualTimerSource clock_;
};

TEST_F(SpreadsheetExportTest, RowsReadBackFromTheWrittenFile)
{
    drawInOrder({4321});
    const QVariantList rows{QVariantList{u"Name"_s, u"Fee"_s}, QVariantList{u"Asha & Co <ltd>"_s, 250},
        QVariantList{u"Ravi"_s, 99.5}};
    const auto path = exportRows(rows, u"OPD_Register"_s);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QFileInfo(*path).fileName(), u"OPD_Register_5321_"_s + date_time_handler::myTodayDate() + u".xlsx"_s);
    EXPECT_EQ(QFileInfo(*path).absolutePath(), QDir(folder_.path()).absolutePath());

    const QString workbook = QString::fromUtf8(unzipPart(*path, u"xl/workbook.xml"_s));
    EXPECT_TRUE(workbook.contains(u"name=\"Sheet1\""_s)) << workbook.toStdString();
    const QString strings = QString::fromUtf8(unzipPart(*path, u"xl/sharedStrings.xml"_s));
    for (const QString& text : {u"Name"_s, u"Fee"_s, u"Asha &amp; Co &lt;ltd&gt;"_s, u"Ravi"_s})
        EXPECT_TRUE(strings.contains(u"<t>"_s + text + u"</t>"_s)) << text.toStdString();
    const QString sheet = QString::fromUtf8(unzipPart(*path, u"xl/worksheets/sheet1.xml"_s));
    EXPECT_TRUE(sheet.contains(u"<c r=\"B2\"><v>250</v></c>"_s)) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(u"<c r=\"B3\"><v>99.5</v></c>"_s));
    EXPECT_FALSE(sheet.contains(u"r=\"A4\""_s));

    clock_.advance(500ms);
    EXPECT_EQ(BannerService::instance().message(), u"File Saved : "_s + *path);
    EXPECT_FALSE(ControllerRegistry::instance().find<GlobalController>().isSaving());
}

TEST_F(SpreadsheetExportTest, ASecondExportDrawingTheSameNumberKeepsTheFirstFile)
{
    drawInOrder({7, 7, 8});
    const auto first = exportRows(QVariantList{QVariant(QVariantList{u"first"_s})}, u"Report"_s);
    ASSERT_TRUE(first.has_value());
    const QByteArray firstBytes = [&] {
        QFile f(*first);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const auto second = exportRows(QVariantList{QVariant(QVariantList{u"second"_s})}, u"Report"_s);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(QFileInfo(*second).fileName().startsWith(u"Report_1008_"_s));
    QFile f(*first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), firstBytes);
    EXPECT_TRUE(QString::fromUtf8(unzipPart(*first, u"xl/sharedStrings.xml"_s)).contains(u"first"_s));
    EXPECT_TRUE(QString::fromUtf8(unzipPart(*second, u"xl/sharedStrings.xml"_s)).contains(u"second"_s));
}

TEST_F(SpreadsheetExportTest, NoRowsStillWritesAnEmptySheetAndAnUnwritableFolderIsSilent)
{
    drawInOrder({1});
    const auto empty = exportRows({}, u"Empty"_s);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(QString::fromUtf8(unzipPart(*empty, u"xl/workbook.xml"_s)).contains(u"Sheet1"_s));

    QFile blocker(folder_.filePath(u"blocked"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    api_utils::setDownloadsFolder(folder_.filePath(u"blocked/inside"_s));
    BannerService::instance().reset();
    EXPECT_FALSE(exportRows(QVariantList{QVariant(QVariantList{u"x"_s})}, u"Nowhere"_s).has_value());
    clock_.advance(500ms);
    EXPECT_FALSE(BannerService::instance().visible());
    EXPECT_FALSE(ControllerRegistry::instance().find<GlobalController>().isSaving());
}

} // namespace
