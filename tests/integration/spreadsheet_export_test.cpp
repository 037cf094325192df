// The spreadsheet export: the file opens (read back from its zipped XML), lands under the agreed name inside the
// Downloads folder whatever base name it is given, a second export that draws the same number never replaces the
// first, and a folder that cannot be written gives a warning.

#include "spreadsheet_export.h"

#include "banner_service.h"
#include "controller_registry.h"
#include "date_time_handler.h"
#include "global_controller.h"
#include "timer_source.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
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

// Reads one part of the zipped file by running the unzip program, whose -p option writes the part
// to standard output. A program that does not start, runs past 10 s or exits with an error gives
// empty bytes, so a caller looking for text in them fails its check.
QByteArray unzipPart(const QString& file, const QString& part)
{
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, file, part});
    if (!unzip.waitForFinished(10000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

// Exports go to a temporary folder, with the random number and the clock under the test's control.
// A test usually fixes the draws with drawInOrder, saves through exportRows, then inspects the
// returned path, the file's parts and the banner.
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
        // The folder and the draw are set for the whole process, so both are put back here;
        // otherwise the next test would inherit a folder that is about to be deleted.
        api_utils::setDownloadsFolder({});
        api_utils::setRandomDraw({});
        BannerService::instance().reset();
        mivora::TimerSource::install(nullptr);
    }

    // Hands the numbers out front to back and then keeps repeating the last: {7, 7, 8} gives 7, 7,
    // 8, 8 and so on. The list must hold at least one number, since front() needs an element.
    void drawInOrder(std::deque<int> numbers)
    {
        // The draw function outlives this call, and any copies of it must go on from the same
        // position, so they share one queue.
        auto queue = std::make_shared<std::deque<int>>(std::move(numbers));
        api_utils::setRandomDraw([queue] {
            const int next = queue->front();
            if (queue->size() > 1)
                queue->pop_front();
            return next;
        });
    }

    // Runs the save to its end while the event loop turns, for 10 s at most. An empty result means
    // the save gave no path; a timeout also fails the test.
    std::optional<QString> exportRows(const QVariantList& rows, const QString& base)
    {
        std::optional<QString> out;
        bool done = false;
        // The lambda captures nothing and takes everything as parameters, because parameters are
        // kept in the coroutine's frame while captures would vanish with the temporary lambda at
        // the end of this statement.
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
    const QVariantList rows{
        QVariantList{u"Name"_s, u"Fee"_s}, QVariantList{u"Asha & Co <ltd>"_s, 250}, QVariantList{u"Ravi"_s, 99.5}};
    const auto path = exportRows(rows, u"OPD_Register"_s);
    ASSERT_TRUE(path.has_value());
    // The number in the name is the draw plus 1000, so 4321 becomes 5321.
    EXPECT_EQ(QFileInfo(*path).fileName(), u"OPD_Register_5321_"_s + date_time_handler::myTodayDate() + u".xlsx"_s);
    EXPECT_EQ(QFileInfo(*path).absolutePath(), QDir(folder_.path()).absolutePath());

    const QString workbook = QString::fromUtf8(unzipPart(*path, u"xl/workbook.xml"_s));
    EXPECT_TRUE(workbook.contains(u"name=\"Sheet1\""_s)) << workbook.toStdString();
    const QString strings = QString::fromUtf8(unzipPart(*path, u"xl/sharedStrings.xml"_s));
    // The part is XML, so the ampersand and angle brackets of the second row must come back
    // escaped.
    for (const QString& text : {u"Name"_s, u"Fee"_s, u"Asha &amp; Co &lt;ltd&gt;"_s, u"Ravi"_s})
        EXPECT_TRUE(strings.contains(u"<t>"_s + text + u"</t>"_s)) << text.toStdString();
    const QString sheet = QString::fromUtf8(unzipPart(*path, u"xl/worksheets/sheet1.xml"_s));
    // The headings take row 1, which puts 250 in B2 and 99.5 in B3. A cell with a bare value and
    // no type attribute is a number, not text.
    EXPECT_TRUE(sheet.contains(u"<c r=\"B2\"><v>250</v></c>"_s)) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(u"<c r=\"B3\"><v>99.5</v></c>"_s));
    // Three rows were given, so a cell in row 4 would be one too many.
    EXPECT_FALSE(sheet.contains(u"r=\"A4\""_s));

    clock_.advance(500ms);
    EXPECT_EQ(BannerService::instance().message(), u"File Saved : "_s + *path);
    EXPECT_FALSE(ControllerRegistry::instance().find<GlobalController>().isSaving());
}

TEST_F(SpreadsheetExportTest, ASecondExportDrawingTheSameNumberKeepsTheFirstFile)
{
    // The first export takes 7 and writes Report_1007_; the second draws 7 again, finds that name
    // taken and goes on to 8, giving Report_1008_.
    drawInOrder({7, 7, 8});
    const auto first = exportRows(QVariantList{QVariant(QVariantList{u"first"_s})}, u"Report"_s);
    ASSERT_TRUE(first.has_value());
    // Read before the second export runs, so the later comparison can show that the first file was
    // left untouched.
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

TEST_F(SpreadsheetExportTest, NoRowsStillWritesAnEmptySheet)
{
    drawInOrder({1});
    const auto empty = exportRows({}, u"Empty"_s);
    ASSERT_TRUE(empty.has_value());
    // An empty list is no failure: a path comes back and the workbook still names its sheet.
    EXPECT_TRUE(QString::fromUtf8(unzipPart(*empty, u"xl/workbook.xml"_s)).contains(u"Sheet1"_s));
}

TEST_F(SpreadsheetExportTest, AFolderThatCannotBeWrittenShowsAWarning)
{
    // A file where the folder should be: neither the folder nor anything inside it can be made.
    QFile blocker(folder_.filePath(u"blocked"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The first path is itself a file; the second would need a folder beneath that file.
    for (const QString& downloads : {folder_.filePath(u"blocked"_s), folder_.filePath(u"blocked/inside"_s)}) {
        api_utils::setDownloadsFolder(downloads);
        BannerService::instance().reset();
        EXPECT_FALSE(exportRows(QVariantList{QVariant(QVariantList{u"x"_s})}, u"Nowhere"_s).has_value())
            << downloads.toStdString();
        EXPECT_FALSE(ControllerRegistry::instance().find<GlobalController>().isSaving());
        clock_.advance(500ms);
        auto& banners = BannerService::instance();
        ASSERT_TRUE(banners.visible()) << downloads.toStdString();
        EXPECT_EQ(banners.kind(), std::optional(BannerService::Kind::Warning));
        EXPECT_EQ(banners.message(), u"File Not Saved"_s);
    }
    // Hidden entries are listed too, so a partly written or temporary file left behind by either
    // attempt would show.
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{u"blocked"_s});
}

TEST_F(SpreadsheetExportTest, HostileBaseNamesStayInTheDownloadsFolder)
{
    // Downloads lies three folders deep in the test's folder, so a file that escaped it would still land there.
    const QString downloads = folder_.filePath(u"home/user/Downloads"_s);
    // Nothing in the test makes this folder, so the export has to create all three levels itself.
    api_utils::setDownloadsFolder(downloads);
    const QString day = date_time_handler::myTodayDate();
    struct Case {
        QString base;
        QString cleaned; // the file name's start; empty: checked by length only
    };
    // Separators, control characters, the direction override and wildcard characters each become
    // "_", and leading dots are dropped: "../x" loses its dots and turns its slash into "_x". Dots
    // further in stay. A name with nothing left becomes "export". The length bound counts UTF-8
    // bytes: U+0930 takes three, so a third as many of them fit and none is cut in half. The
    // absolute path has no expected text because the temporary folder's name changes with each
    // run.
    const std::vector<Case> cases = {
        {u"../x"_s, u"_x"_s},
        {u"../../../evil"_s, u"_.._.._evil"_s},
        {folder_.filePath(u"absolute"_s), QString()},
        {u"a/b"_s, u"a_b"_s},
        {u"C:\\x"_s, u"C__x"_s},
        {u"\\\\server\\share\\x"_s, u"__server_share_x"_s},
        {u"nul"_s + QChar(0) + u"byte"_s, u"nul_byte"_s},
        {u"tab\tline\nfeed\rbell\x07"_s, u"tab_line_feed_bell_"_s},
        {u"right\u202Eto-left"_s, u"right_to-left"_s},
        {u"what?<is>|this*\"q\""_s, u"what__is__this__q_"_s},
        {u".."_s, u"export"_s},
        {u" . "_s, u"export"_s},
        {QString(), u"export"_s},
        {u"OPD Register रोगी"_s, u"OPD Register रोगी"_s},
        {QString(5000, u'a'), QString(api_utils::maxBaseNameBytes, u'a')},
        {QString(300, QChar(0x0930)), QString(api_utils::maxBaseNameBytes / 3, QChar(0x0930))},
        {QString(2000, u'/') + u"x"_s, QString()},
    };
    int draw = 0;
    for (const auto& c : cases) {
        // A fresh number per case keeps names apart even where the cleaned bases are equal, as
        // with the three that become "export".
        drawInOrder({++draw});
        BannerService::instance().reset();
        const auto path = exportRows(QVariantList{QVariant(QVariantList{u"row"_s})}, c.base);
        ASSERT_TRUE(path.has_value()) << c.base.toStdString();
        const QFileInfo written(*path);
        EXPECT_EQ(written.absolutePath(), QDir(downloads).absolutePath()) << c.base.toStdString();
        EXPECT_TRUE(written.isFile()) << c.base.toStdString();
        // For the first case this is "_1001_", the day and the extension; cutting it off the file
        // name leaves the cleaned base to check.
        const QString suffix = u'_' + QString::number(1000 + draw) + u'_' + day + u".xlsx"_s;
        EXPECT_TRUE(written.fileName().endsWith(suffix)) << written.fileName().toStdString();
        const QString base = written.fileName().chopped(suffix.size());
        if (!c.cleaned.isEmpty()) {
            EXPECT_EQ(base, c.cleaned) << c.base.toStdString();
        }
        EXPECT_LE(base.toUtf8().size(), api_utils::maxBaseNameBytes) << c.base.toStdString();
        // A leading dot would make the file hidden on Unix.
        EXPECT_FALSE(base.startsWith(u'.')) << c.base.toStdString();
        clock_.advance(500ms);
        EXPECT_EQ(BannerService::instance().message(), u"File Saved : "_s + *path);
    }
    // Every file in the test's folder is one of the exports, directly inside Downloads.
    int files = 0;
    // Walks the whole temporary folder, hidden files included, so a file that climbed out of
    // Downloads by up to three levels is found.
    QDirIterator all(folder_.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QFileInfo found(all.next());
        EXPECT_EQ(found.absolutePath(), QDir(downloads).absolutePath()) << found.filePath().toStdString();
        ++files;
    }
    // One file per case: no export replaced another, and none left an extra file behind.
    EXPECT_EQ(files, static_cast<int>(cases.size()));
    // No subfolder either, so a name such as "a/b" was not taken as a path.
    EXPECT_EQ(QDir(downloads).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

} // namespace
