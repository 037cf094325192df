#include "mivora/plugins/printing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

namespace mivora::plugins::printing {
namespace {

using engine::ChannelResult;
using engine::Reply;

const QString channelName = QStringLiteral("mivora/printing");
constexpr qsizetype maxDocumentBytes = 128 * 1024 * 1024;
constexpr int renderDpi = 300;

// A plain file name ending in ".pdf", whatever the job was called.
QString pdfFileName(const QString& jobName)
{
    QString base = QFileInfo(jobName).fileName();
    base.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9._ -]")));
    if (base.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        base.chop(4);
    while (base.startsWith(QLatin1Char('.')) || base.startsWith(QLatin1Char(' ')))
        base.remove(0, 1);
    base = base.left(100).trimmed();
    if (base.isEmpty())
        base = QStringLiteral("document");
    return base + QStringLiteral(".pdf");
}

QString saveFolder()
{
    for (const auto location : {QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QDir().mkpath(folder))
            return folder;
    }
    return QDir::tempPath();
}

// Creates a new empty file for the output, "name (2).pdf" and so on when the name is taken.
QString claimFile(const QString& folder, const QString& fileName)
{
    const QString base = fileName.chopped(4);
    for (int number = 1; number < 1000; ++number) {
        const QString name = number == 1 ? fileName : QStringLiteral("%1 (%2).pdf").arg(base).arg(number);
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
    }
    return {};
}

QPageLayout pageLayout(QSizeF points)
{
    const bool landscape = points.width() > points.height();
    const QSizeF portrait = landscape ? points.transposed() : points;
    return QPageLayout(
        QPageSize(portrait, QPageSize::Point), landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
}

QImage renderPage(QPdfDocument& document, int page, const QRect& target)
{
    const QSizeF points = document.pagePointSize(page);
    const qreal scale = std::min(1.0, qreal(renderDpi) / 72.0 * points.width() / std::max(1, target.width()));
    const QSize pixels = (QSizeF(target.size()) * scale).toSize();
    const QImage rendered = document.render(page, pixels);
    QImage sheet(pixels, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        painter.drawImage(0, 0, rendered);
    }
    return sheet;
}

struct PrintJob {
    QByteArray bytes; // the document, or
    QString path; // its file
    QString jobName;
    QString printer; // empty: into a PDF file in saveFolder
};

ChannelResult print(const PrintJob& job)
{
    QTemporaryFile copy;
    QString source = job.path;
    if (source.isEmpty()) {
        if (!copy.open() || copy.write(job.bytes) != job.bytes.size() || !copy.flush())
            return ChannelResult::failure(ChannelErrorCode::Failed, QStringLiteral("cannot stage the document"));
        source = copy.fileName();
    }
    QPdfDocument document;
    if (document.load(source) != QPdfDocument::Error::None || document.pageCount() < 1)
        return ChannelResult::failure(ChannelErrorCode::InvalidArgument, QStringLiteral("not a readable PDF document"));

    QPrinter printer(QPrinter::HighResolution);
    QString outputFile;
    if (job.printer.isEmpty()) {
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

QString chosenPrinter()
{
    const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
    if (!defaultPrinter.isNull())
        return defaultPrinter.printerName();
    return QPrinterInfo::availablePrinterNames().value(0);
}

void printCall(const QVariantMap& args, const Reply& reply)
{
    PrintJob job;
    if (args.contains(QStringLiteral("pdf"))) {
        const QVariant pdf = args.value(QStringLiteral("pdf"));
        if (pdf.typeId() != QMetaType::QByteArray) {
            reply.failure(ChannelErrorCode::InvalidArgument, QStringLiteral("argument pdf must be bytes"));
            return;
        }
        job.bytes = pdf.toByteArray();
        if (job.bytes.size() > maxDocumentBytes) {
            reply.failure(ChannelErrorCode::InvalidArgument, QStringLiteral("the document is too large"));
            return;
        }
    } else {
        const auto path = textArgument(args, QStringLiteral("path"), reply);
        if (!path)
            return;
        if (!QFileInfo(*path).isFile()) {
            reply.failure(ChannelErrorCode::InvalidArgument, QStringLiteral("no such file"));
            return;
        }
        job.path = *path;
    }
    job.jobName = QStringLiteral("document.pdf");
    if (args.contains(QStringLiteral("jobName"))) {
        const auto jobName = textArgument(args, QStringLiteral("jobName"), reply);
        if (!jobName)
            return;
        job.jobName = *jobName;
    }
    job.printer = chosenPrinter();
    (void)QtConcurrent::run([job = std::move(job), reply] { reply.send(print(job)); });
}

void printersCall(const Reply& reply)
{
    reply.success(QVariantMap{
        {QStringLiteral("printers"), QPrinterInfo::availablePrinterNames()},
        {QStringLiteral("default"), QPrinterInfo::defaultPrinterName()},
    });
}

} // namespace
} // namespace mivora::plugins::printing

void RegisterPrintingPlugin(mivora::engine::PluginRegistrar* registrar)
{
    using namespace mivora::plugins::printing;
    using mivora::engine::Reply;
    registrar->channels().registerMethods(channelName,
        {
            {QStringLiteral("print"), [](const QVariantMap& args, Reply reply) { printCall(args, reply); }},
            {QStringLiteral("printers"), [](const QVariantMap&, Reply reply) { printersCall(reply); }},
        });
}
