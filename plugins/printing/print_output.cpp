/*
 * Renders a PDF page by page with Qt Pdf and paints it either on a printer or into a new PDF file.
 * The job's printer name decides which: an empty name means a file. Each page is turned into an
 * image, so both ways share the same painting loop and differ only in how the QPrinter is set up
 * and what the result reports. The plugin reaches all this through the PrintOutput object that the
 * exported function at the end hands out.
 */
#include "print_output.h"
#include "print_files.h"

#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>

namespace mivora::plugins::printing {
namespace {

using engine::ChannelErrorCode;
using engine::ChannelResult;

// Upper limit for rendering a page, and the resolution of the PDF file written when there is no
// printer.
constexpr int renderDpi = 300;

// mkpath() also succeeds for a folder that already exists, so the first location that exists or
// can be created wins.
QString saveFolder()
{
    for (const auto location : {QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QDir().mkpath(folder))
            return folder;
    }
    return QDir::tempPath();
}

// QPageSize is given upright and the orientation turns it, so a page of 842x595 points becomes
// 595x842 with Landscape. Passing the wide size together with Landscape would turn it back
// upright.
QPageLayout pageLayout(QSizeF points)
{
    const bool landscape = points.width() > points.height();
    const QSizeF portrait = landscape ? points.transposed() : points;
    return QPageLayout(
        QPageSize(portrait, QPageSize::Point), landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

// Limits the image to renderDpi however fine the printer is. A page 595 points wide at 600 dpi has
// a target about 4958 pixels wide; 300 / 72 * 595 is about 2479, so scale is 0.5 and the caller
// stretches the image to the target. At 300 dpi or less the scale stays at about 1 or is capped
// there.
QImage renderPage(QPdfDocument& document, int page, const QRect& target)
{
    const QSizeF points = document.pagePointSize(page);
    const qreal scale = std::min(1.0, qreal(renderDpi) / 72.0 * points.width() / std::max(1, target.width()));
    const QSize pixels = (QSizeF(target.size()) * scale).toSize();
    const QImage rendered = document.render(page, pixels);
    QImage sheet(pixels, QImage::Format_RGB32);
    // The rendered page can be transparent where the document draws nothing; white stands in for
    // the paper.
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        painter.drawImage(0, 0, rendered);
    }
    return sheet;
}

ChannelResult print(const PrintJob& job)
{
    // Declared before the document, so it is destroyed after it: the staged file stays while the
    // document may still read from it, and goes on return.
    QTemporaryFile copy;
    QString source = job.path;
    if (source.isEmpty()) {
        if (!copy.open() || copy.write(job.bytes) != job.bytes.size() || !copy.flush())
            return ChannelResult::failure(ChannelErrorCode::Failed, QStringLiteral("cannot stage the document"));
        source = copy.fileName();
    }
    QPdfDocument document;
    // The page count matters as well: the first page's size is needed below, before the loop
    // starts.
    if (document.load(source) != QPdfDocument::Error::None || document.pageCount() < 1)
        return ChannelResult::failure(ChannelErrorCode::InvalidArgument, QStringLiteral("not a readable PDF document"));

    QPrinter printer(QPrinter::HighResolution);
    QString outputFile;
    if (job.printer.isEmpty()) {
        // Creates an empty file to reserve the name, so a second "bill.pdf" becomes "bill
        // (2).pdf". From here on, a failure to start must remove that placeholder.
        outputFile = claimFile(saveFolder(), pdfFileName(job.jobName));
        if (outputFile.isEmpty())
            return ChannelResult::failure(ChannelErrorCode::Failed, QStringLiteral("cannot create the PDF file"));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(outputFile);
        printer.setResolution(renderDpi);
    } else {
        printer.setPrinterName(job.printer);
        if (!printer.isValid())
            return ChannelResult::failure(ChannelErrorCode::Failed, QStringLiteral("the printer is not available"));
    }
    printer.setDocName(pdfFileName(job.jobName));
    printer.setFullPage(true);
    printer.setPageLayout(pageLayout(document.pagePointSize(0)));

    QPainter painter;
    if (!painter.begin(&printer)) {
        if (!outputFile.isEmpty())
            QFile::remove(outputFile);
        return ChannelResult::failure(ChannelErrorCode::Failed, QStringLiteral("the printer cannot start"));
    }
    for (int page = 0; page < document.pageCount(); ++page) {
        if (page > 0) {
            // Set before newPage(), so that the new sheet already has this page's size; the target
            // below is then measured from it.
            printer.setPageLayout(pageLayout(document.pagePointSize(page)));
            printer.newPage();
        }
        const QRect target = printer.pageLayout().fullRectPixels(printer.resolution());
        painter.drawImage(QRect(QPoint(0, 0), target.size()), renderPage(document, page, target));
    }
    painter.end();

    QVariantMap result{{QStringLiteral("pages"), document.pageCount()}};
    if (outputFile.isEmpty()) {
        result.insert(QStringLiteral("destination"), QStringLiteral("printer"));
        result.insert(QStringLiteral("printer"), job.printer);
    } else {
        result.insert(QStringLiteral("destination"), QStringLiteral("file"));
        result.insert(QStringLiteral("path"), outputFile);
    }
    return ChannelResult::success(result);
}

class QtPrintOutput : public PrintOutput {
public:
    // The qualified name picks the free function above; a plain print(job) would call this method
    // again without end.
    ChannelResult print(const PrintJob& job) override { return printing::print(job); }

    QString chosenPrinter() override
    {
        const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
        if (!defaultPrinter.isNull())
            return defaultPrinter.printerName();
        // value(0) gives an empty name when the list is empty, which print() takes as the request
        // for a PDF file.
        return QPrinterInfo::availablePrinterNames().value(0);
    }

    QStringList printerNames() override { return QPrinterInfo::availablePrinterNames(); }
    QString defaultPrinterName() override { return QPrinterInfo::defaultPrinterName(); }
};

} // namespace
} // namespace mivora::plugins::printing

// The C linkage keeps the symbol equal to printFactorySymbol, by which the plugin looks it up. The
// object is a static of this library, so the caller must not delete it.
extern "C" Q_DECL_EXPORT mivora::plugins::printing::PrintOutput* mivoraPrintOutput()
{
    static mivora::plugins::printing::QtPrintOutput output;
    return &output;
}
