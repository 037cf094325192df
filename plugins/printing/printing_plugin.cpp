#include "mivora/plugins/printing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#if defined(Q_OS_WIN)
#include <QSaveFile>

#include <windows.h>
// after windows.h
#include <shellapi.h>
#include <winspool.h>
#else
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>
#endif

namespace mivora::plugins::printing {
namespace {

using engine::ChannelResult;
using engine::Reply;

const QString channelName = QStringLiteral("mivora/printing");
constexpr qsizetype maxDocumentBytes = 128 * 1024 * 1024;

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

#if defined(Q_OS_WIN)

// The system's road: the document, as a file of its own, goes to the program registered for PDF files through
// the shell's verbs. The staged copy stays for that program to read.
struct ShellJob {
    QByteArray bytes; // the document, or
    QString path; // its file
    QString jobName;
};

QString stagingFolder()
{
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("Mivora documents"));
    return QDir().mkpath(folder) ? folder : QDir::tempPath();
}

bool looksLikePdf(const QByteArray& start)
{
    return start.startsWith("%PDF-");
}

ChannelResult stage(const ShellJob& job, QString* staged)
{
    QByteArray bytes = job.bytes;
    if (!job.path.isEmpty()) {
        QFile in(job.path);
        if (!in.open(QIODevice::ReadOnly))
            return ChannelResult::failure(ChannelErrorCode::InvalidArgument, QStringLiteral("cannot read the file"));
        bytes = in.readAll();
    }
    if (!looksLikePdf(bytes))
        return ChannelResult::failure(ChannelErrorCode::InvalidArgument, QStringLiteral("not a readable PDF document"));
    *staged = claimFile(stagingFolder(), pdfFileName(job.jobName));
    QSaveFile out(*staged);
    if (staged->isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return ChannelResult::failure(ChannelErrorCode::Failed, QStringLiteral("cannot stage the document"));
    return ChannelResult::success();
}

// Runs the shell's `verb` ("open", "print") on the staged file.
ChannelResult shellVerb(const wchar_t* verb, const ShellJob& job, const QString& destination)
{
    QString staged;
    if (ChannelResult staging = stage(job, &staged); !staging.ok())
        return staging;
    const std::wstring file = QDir::toNativeSeparators(staged).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = verb;
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) {
        const DWORD code = ::GetLastError();
        const QString message = code == ERROR_NO_ASSOCIATION
            ? QStringLiteral("no program on this computer can %1 PDF files").arg(QString::fromWCharArray(verb))
            : QStringLiteral("the system could not %1 the document (error %2)")
                  .arg(QString::fromWCharArray(verb))
                  .arg(code);
        return ChannelResult::failure(ChannelErrorCode::Failed, message);
    }
    return ChannelResult::success(QVariantMap{
        {QStringLiteral("destination"), destination},
        {QStringLiteral("path"), staged},
    });
}

QStringList installedPrinters()
{
    DWORD needed = 0;
    DWORD count = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    ::EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
    QStringList names;
    if (needed == 0)
        return names;
    QByteArray buffer(qsizetype(needed), Qt::Uninitialized);
    if (!::EnumPrintersW(flags, nullptr, 4, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed, &count))
        return names;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.constData());
    for (DWORD i = 0; i < count; ++i)
        names.append(QString::fromWCharArray(printers[i].pPrinterName));
    return names;
}

QString defaultPrinter()
{
    DWORD size = 0;
    ::GetDefaultPrinterW(nullptr, &size);
    if (size == 0)
        return {};
    std::wstring name(size, L'\0');
    if (!::GetDefaultPrinterW(name.data(), &size))
        return {};
    return QString::fromWCharArray(name.c_str());
}

#else

constexpr int renderDpi = 300;

QString saveFolder()
{
    for (const auto location : {QStandardPaths::DownloadLocation, QStandardPaths::DocumentsLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QDir().mkpath(folder))
            return folder;
    }
    return QDir::tempPath();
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

#endif

// The document and job name of a "print" or "open" call; nothing when the reply has been answered.
template <typename Job> std::optional<Job> jobArguments(const QVariantMap& args, const Reply& reply)
{
    Job job;
    if (args.contains(QStringLiteral("pdf"))) {
        const QVariant pdf = args.value(QStringLiteral("pdf"));
        if (pdf.typeId() != QMetaType::QByteArray) {
            reply.failure(ChannelErrorCode::InvalidArgument, QStringLiteral("argument pdf must be bytes"));
            return std::nullopt;
        }
        job.bytes = pdf.toByteArray();
        if (job.bytes.size() > maxDocumentBytes) {
            reply.failure(ChannelErrorCode::InvalidArgument, QStringLiteral("the document is too large"));
            return std::nullopt;
        }
    } else {
        const auto path = textArgument(args, QStringLiteral("path"), reply);
        if (!path)
            return std::nullopt;
        if (!QFileInfo(*path).isFile()) {
            reply.failure(ChannelErrorCode::InvalidArgument, QStringLiteral("no such file"));
            return std::nullopt;
        }
        job.path = *path;
    }
    job.jobName = QStringLiteral("document.pdf");
    if (args.contains(QStringLiteral("jobName"))) {
        const auto jobName = textArgument(args, QStringLiteral("jobName"), reply);
        if (!jobName)
            return std::nullopt;
        job.jobName = *jobName;
    }
    return job;
}

#if defined(Q_OS_WIN)

void printCall(const QVariantMap& args, const Reply& reply)
{
    if (auto job = jobArguments<ShellJob>(args, reply))
        reply.send(shellVerb(L"print", *job, QStringLiteral("system")));
}

void openCall(const QVariantMap& args, const Reply& reply)
{
    if (auto job = jobArguments<ShellJob>(args, reply))
        reply.send(shellVerb(L"open", *job, QStringLiteral("viewer")));
}

void printersCall(const Reply& reply)
{
    reply.success(QVariantMap{
        {QStringLiteral("printers"), installedPrinters()},
        {QStringLiteral("default"), defaultPrinter()},
    });
}

#else

void printCall(const QVariantMap& args, const Reply& reply)
{
    auto job = jobArguments<PrintJob>(args, reply);
    if (!job)
        return;
    job->printer = chosenPrinter();
    (void)QtConcurrent::run([job = std::move(*job), reply] { reply.send(print(job)); });
}

void printersCall(const Reply& reply)
{
    reply.success(QVariantMap{
        {QStringLiteral("printers"), QPrinterInfo::availablePrinterNames()},
        {QStringLiteral("default"), QPrinterInfo::defaultPrinterName()},
    });
}

#endif

} // namespace
} // namespace mivora::plugins::printing

void RegisterPrintingPlugin(mivora::engine::PluginRegistrar* registrar)
{
    using namespace mivora::plugins::printing;
    using mivora::engine::Reply;
    registrar->channels().registerMethods(channelName, {
        {QStringLiteral("print"), [](const QVariantMap& args, Reply reply) { printCall(args, reply); }},
            {QStringLiteral("printers"), [](const QVariantMap&, Reply reply) { printersCall(reply); }},
#if defined(Q_OS_WIN)
            {QStringLiteral("open"), [](const QVariantMap& args, Reply reply) { openCall(args, reply); }},
#endif
    });
}
