// The PDF preview loaded offscreen: every page of a document shown, printed through the real printing plugin
// (into a PDF file, as where no printer is installed) and saved to a chosen file.

#include "app_environment.h"
#include "pdf_preview.h"
#include "snack_bar_service.h"
#include "view_fixture.h"

#include <mivora/channels.h>
#include <mivora/plugin_registrar.h>
#include <mivora/plugins/printing.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinterInfo>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using view_test::findItem;
using view_test::findVisible;

namespace {

// The window is narrow enough that the page width follows from it (320 gives 296) and tall enough
// for three upright pages of about 419 each, some 1257 together, to be on screen at once, as
// reading their pixels needs. The ToolButton is declared as a child of the preview, and a test
// expects it in the action bar after print and save.
const char* const hostQml = R"(
import QtQuick
import QtQuick.Controls
import Mivora

Item {
    width: 320
    height: 1400

    PdfPreviewArea {
        objectName: "previewArea"
        anchors.fill: parent
        jobName: "medicineSlip.pdf"

        ToolButton {
            objectName: "emailAction"
            text: "@"
            Accessible.name: "Email"
        }
    }
}
)";

// One colour per page, by index. Any two differ by at least 100 in some channel, far beyond the
// tolerance of near(), so a page shown in another's place is noticed.
const QColor pageColours[] = {QColor(200, 30, 30), QColor(30, 160, 60), QColor(40, 60, 200)};

// Three A4 pages, each filled with its own colour but for a white edge.
QByteArray threePages()
{
    // At 72 dots per inch and with no margins, painter units are points and an A4 page is 595 by
    // 842. The filled rectangle of 515 by 762 at 40,40 therefore leaves a white edge of 40 on all
    // four sides.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 0; page < 3; ++page) {
        // The writer already stands on its first page when painting begins, so asking for a new
        // one at index 0 would put a blank page in front and make four.
        if (page > 0)
            writer.newPage();
        painter.fillRect(QRect(40, 40, 515, 762), pageColours[page]);
    }
    // Ending the painter finishes the PDF. Read before this, the buffer would hold an incomplete
    // document.
    painter.end();
    return buffer.data();
}

// True when red, green and blue are each less than 40 apart, which allows for small shifts from
// rendering and scaling. The white edge matches none of the page colours.
bool near(QColor seen, QColor wanted)
{
    return std::abs(seen.red() - wanted.red()) < 40 && std::abs(seen.green() - wanted.green()) < 40
        && std::abs(seen.blue() - wanted.blue()) < 40;
}

} // namespace

// Drives one preview in one window through all its tests, which Qt Test runs in the order they are
// declared. They share the loaded document, so a test that changes the window size or the document
// puts it back. Expected bytes and page counts come from document_.
class PdfPreviewViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        QVERIFY(dir_.isValid());
        RegisterPrintingPlugin(&registrar_);
        // The printing plugin is registered on these same channels, so a print request from the
        // preview reaches it.
        AppEnvironment::instance().setChannels(&channels_);
        view_.setResizeMode(QQuickView::SizeRootObjectToView);
        // The result is an error text, empty when the host has loaded.
        const QString shown = view_test::showHost(view_, dir_, hostQml);
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        area_ = item("previewArea");
        QVERIFY(area_);
        preview_ = area_->property("preview").value<PdfPreview*>();
        QVERIFY(preview_);
        document_ = threePages();
        area_->setProperty("pdf", document_);
    }

    // The environment outlives this object's channels_, so its pointer to them is cleared before
    // they are destroyed.
    void cleanupTestCase() { AppEnvironment::instance().setChannels(nullptr); }

    void showsEveryPageOneUnderAnother()
    {
        QCOMPARE(preview_->pageCount(), 3);
        QQuickItem* pages = item("pdfPages");
        QVERIFY(pages);
        QTRY_COMPARE(pages->property("count").toInt(), 3);

        qreal lastTop = -1;
        for (int page = 0; page < 3; ++page) {
            QQuickItem* sheet = item(qPrintable(QStringLiteral("pdfPage-%1").arg(page)));
            QVERIFY2(sheet, qPrintable(QStringLiteral("page %1 is not shown").arg(page + 1)));
            const QPointF top = sheet->mapToScene(QPointF(0, 0));
            QVERIFY(top.y() > lastTop);
            lastTop = top.y();
            // A4 upright, as wide as the narrow window allows.
            QCOMPARE(sheet->width(), 296.0);
            QVERIFY(std::abs(sheet->height() - 296.0 * 842 / 595) < 2);
            const QPoint middle = sheet->mapToScene(QPointF(sheet->width() / 2, sheet->height() / 2)).toPoint();
            // The window is grabbed again on every try, so a page whose picture arrives some
            // frames later still passes. Scene coordinates serve directly as pixel coordinates,
            // which holds at a device pixel ratio of 1.
            QTRY_VERIFY2(near(view_.grabWindow().pixelColor(middle), pageColours[page]),
                qPrintable(QStringLiteral("page %1 does not show its colour").arg(page + 1)));
        }
    }

    void pagesAreAtMost700Wide()
    {
        // At 1000 wide the rule that gives 296 in a window of 320 would give 976, so the limit of
        // 700 decides. The old size is restored for the tests that follow.
        view_.resize(1000, 900);
        QQuickItem* sheet = item("pdfPage-0");
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->width(), 700.0);
        view_.resize(320, 1400);
        QTRY_COMPARE(sheet->width(), 296.0);
    }

    void theActionBarHoldsPrintSaveAndThePagesOwnActions()
    {
        QQuickItem* print = findVisible(view_.contentItem(), QStringLiteral("pdfPrint"));
        QQuickItem* save = findVisible(view_.contentItem(), QStringLiteral("pdfSave"));
        QQuickItem* email = findVisible(view_.contentItem(), QStringLiteral("emailAction"));
        QVERIFY(print && save && email);
        const auto left = [](QQuickItem* it) { return it->mapToScene(QPointF(0, 0)).x(); };
        QVERIFY(left(print) < left(save));
        QVERIFY(left(save) < left(email));
        QQuickItem* bar = item("pdfActionBar");
        // The bar's top may lie at most one pixel above the window height less its own height,
        // which keeps it at the bottom edge.
        QVERIFY(bar->mapToScene(QPointF(0, 0)).y() >= view_.height() - bar->height() - 1);
    }

    void printingWithoutAPrinterWritesAPdfFileOfEveryPage()
    {
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("a printer is reachable; not printing on it");
        // The spy has to exist before the click, or a signal sent early would be missed. The
        // arguments read below are success, the kind of target, the path, the number of pages and
        // the error text.
        QSignalSpy printed(preview_, &PdfPreview::printed);
        view_test::click(&view_, item("pdfPrint"));
        QTRY_COMPARE_WITH_TIMEOUT(printed.size(), 1, 30000);
        const QList<QVariant> outcome = printed.takeFirst();
        QVERIFY2(outcome.at(0).toBool(), qPrintable(outcome.at(4).toString()));
        QCOMPARE(outcome.at(1).toString(), QStringLiteral("file"));
        const QString path = outcome.at(2).toString();
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("medicineSlip.pdf"));
        QCOMPARE(QFileInfo(path).absolutePath(), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        QCOMPARE(outcome.at(3).toInt(), 3);

        QPdfDocument written;
        QCOMPARE(written.load(path), QPdfDocument::Error::None);
        QCOMPARE(written.pageCount(), 3);
        // The person is told where the file went.
        QVERIFY(SnackBarService::instance().visible());
        QVERIFY(SnackBarService::instance().message().contains(QStringLiteral("medicineSlip.pdf")));
        QVERIFY(!preview_->busy());
    }

    void saveAsksWhereAndWritesTheDocumentThere()
    {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The dialog is expected to open in this folder, so it must exist first.
        QVERIFY(QDir().mkpath(documents));
        view_test::click(&view_, item("pdfSave"));
        // The dialog is looked up as a QObject below the preview area because a popup is not
        // itself an item. Its name field and button are items, found in the window's item tree.
        QObject* dialog = area_->findChild<QObject*>(QStringLiteral("pdfSaveDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());

        // It opens in Documents with the job's name; the person names the file and saves.
        QQuickItem* name = nullptr;
        QTRY_VERIFY((name = findVisible(view_.contentItem(), QStringLiteral("fileNameTextField"))));
        QCOMPARE(name->property("text").toString(), QStringLiteral("medicineSlip.pdf"));
        QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(documents));
        view_test::click(&view_, name);
        // Selecting the suggested name makes the typed one replace it instead of being inserted
        // into it.
        QTest::keyClick(&view_, Qt::Key_A, Qt::ControlModifier);
        view_test::typeText(&view_, QStringLiteral("visit-slip.pdf"));
        view_test::click(&view_, view_test::findButton(view_.contentItem(), QStringLiteral("Save")));
        QTRY_VERIFY(!dialog->property("visible").toBool());

        QFile saved(QDir(documents).filePath(QStringLiteral("visit-slip.pdf")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), document_);
        QVERIFY(SnackBarService::instance().visible());
        QVERIFY(SnackBarService::instance().message().endsWith(QStringLiteral("visit-slip.pdf")));
    }

    void saveReplacesAFileWhole()
    {
        const QString target = dir_.filePath(QStringLiteral("kept.pdf"));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // If saving only wrote over the start of a longer file, leftover x bytes would follow the
        // document and the comparison would fail.
        old.write(QByteArray(100000, 'x'));
        old.close();
        QVERIFY(preview_->saveTo(QUrl::fromLocalFile(target)));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), document_);
    }

    void aFailedSaveLeavesNothingBehind()
    {
        const QString target = dir_.filePath(QStringLiteral("missing-folder/slip.pdf"));
        // Two refusals: a folder that does not exist is not created, and a URL that is not a local
        // file is turned down.
        QVERIFY(!preview_->saveTo(QUrl::fromLocalFile(target)));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!preview_->saveTo(QUrl(QStringLiteral("https://example.invalid/slip.pdf"))));
    }

    void aFileIsShownLikeBytesAndNotADocumentShowsNothing()
    {
        const QString path = dir_.filePath(QStringLiteral("from-disk.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(document_);
        file.close();
        area_->setProperty("file", path);
        QCOMPARE(preview_->pageCount(), 3);
        QTRY_COMPARE(item("pdfPages")->property("count").toInt(), 3);

        // Bytes that are not a PDF clear the preview: the page count is 0 at once, the list
        // follows, and print and save are disabled.
        area_->setProperty("pdf", QByteArray("not a PDF at all"));
        QCOMPARE(preview_->pageCount(), 0);
        QTRY_COMPARE(item("pdfPages")->property("count").toInt(), 0);
        QVERIFY(!item("pdfPrint")->isEnabled());
        QVERIFY(!item("pdfSave")->isEnabled());

        area_->setProperty("pdf", document_);
        QTRY_COMPARE(item("pdfPages")->property("count").toInt(), 3);
    }

private:
    QQuickItem* item(const char* name) { return findItem(view_.contentItem(), QString::fromLatin1(name)); }

    // Declaration order matters: registrar_ is built from channels_ and the path of data_, so both
    // come before it. Members are destroyed in reverse, so the view goes before the channels and
    // folders. area_ and preview_ are plain pointers into what the view loaded and are not owned
    // here.
    QTemporaryDir dir_;
    QTemporaryDir data_;
    mivora::engine::Channels channels_;
    mivora::engine::PluginRegistrar registrar_{channels_, data_.path()};
    QQuickView view_;
    QQuickItem* area_ = nullptr;
    PdfPreview* preview_ = nullptr;
    QByteArray document_;
};

MIVORA_VIEW_TEST_MAIN(PdfPreviewViewTest)
#include "pdf_preview_view_test.moc"
