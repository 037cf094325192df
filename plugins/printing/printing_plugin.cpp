/*
 * Prints PDF documents given as bytes or as a file, and lists the printers. Both builds read the
 * arguments of a call with the same template, then part ways. On Windows the document is copied
 * into a staging folder and handed to the shell, with "print" and "open" differing only in the
 * verb and the destination reported. Elsewhere a separate library is loaded when first needed and
 * a worker thread does the printing.
 */
#include "mivora/plugins/printing.h"

#include "print_files.h"
#include "staged_documents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

#if defined(Q_OS_WIN)
#include <QSaveFile>

#include <windows.h>
// after windows.h
#include <shellapi.h>
#include <winspool.h>
#else
#include "print_output.h"

#include <mivora/library_loader.h>

#include <QtConcurrent/QtConcurrentRun>
#endif

namespace mivora::plugins::printing {
namespace {

using engine::ChannelResult;
using engine::Reply;

const QString channelName = QStringLiteral("mivora/printing");
// 134217728 bytes; a document of exactly this size is still accepted, as the check refuses only
// larger ones.
constexpr qsizetype maxDocumentBytes = 128 * 1024 * 1024;

#if defined(Q_OS_WIN)

// The system's road: the document, as a file of its own, goes to the program registered for PDF files through
// the shell's verbs. The staged copy stays for that program to read, until `StagedDocuments` removes it.
struct ShellJob {
    QByteArray bytes; // the document, or
    QString path; // its file
    QString jobName;
};

// The name is the same in every run, so that StagedDocuments can find and sweep copies an earlier
// run left behind.
QString stagingFolder()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("Mivora documents"));
}

// Checks only the first five bytes, enough to refuse other kinds of file before anything is
// staged; a damaged PDF still passes and is left to the program that opens it.
bool looksLikePdf(const QByteArray& start)
{
    return start.startsWith("%PDF-");
}

// Fills staged with the path of the copy. The order matters: the content is checked first, then
// the folder is made, the name claimed, the copy noted and its bytes written.
ChannelResult stage(const ShellJob& job, StagedDocuments& documents, QString* staged)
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
    // Must come before claimFile(), which creates no folders. An empty result from either step
    // ends in the same failure below.
    const QString folder = documents.prepare();
    *staged = folder.isEmpty() ? QString() : claimFile(folder, pdfFileName(job.jobName));
    if (staged->isEmpty())
        return ChannelResult::failure(ChannelErrorCode::Failed, QStringLiteral("cannot stage the document"));
    // Noted before the bytes are written, so that the placeholder from claimFile() is still
    // cleaned up later if writing fails.
    documents.add(*staged);
    // QSaveFile writes to a temporary file and puts it in place of the empty placeholder on
    // commit(), so the final name never holds half a document.
    QSaveFile out(*staged);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return ChannelResult::failure(ChannelErrorCode::Failed, QStringLiteral("cannot stage the document"));
    return ChannelResult::success();
}

// Runs the shell's `verb` ("open", "print") on the staged file.
ChannelResult shellVerb(
    const wchar_t* verb, const ShellJob& job, StagedDocuments& documents, const QString& destination)
{
    // When the shell fails further down, the copy stays listed in documents and is removed with
    // the others.
    QString staged;
    if (ChannelResult staging = stage(job, documents, &staged); !staging.ok())
        return staging;
    // Has to stay alive until the call returns, because info.lpFile only points into it.
    const std::wstring file = QDir::toNativeSeparators(staged).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // NOASYNC makes the call finish its work before it returns, without relying on a message loop
    // in this thread; NO_UI keeps the shell from showing its own error box, as the reply carries
    // the error.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = verb;
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) {
        // Read at once, before another system call can overwrite it.
        const DWORD code = ::GetLastError();
        // No program for PDF files (or none that has this verb): "unsupported", which the page tells apart.
        if (code == ERROR_NO_ASSOCIATION || info.hInstApp == reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC))
            return ChannelResult::failure(
                ChannelErrorCode::Unsupported, QStringLiteral("no program for PDF files was found"));
        return ChannelResult::failure(ChannelErrorCode::Failed,
            QStringLiteral("the system could not %1 the document (error %2)")
                .arg(QString::fromWCharArray(verb))
                .arg(code));
    }
    return ChannelResult::success(QVariantMap{
        {QStringLiteral("destination"), destination},
        {QStringLiteral("path"), staged},
    });
}

// Asks twice: the first call has no buffer and only reports the bytes needed, the second fills the
// list. No printers, or a failed call, gives an empty list rather than an error.
QStringList installedPrinters()
{
    DWORD needed = 0;
    DWORD count = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    ::EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
    QStringList names;
    if (needed == 0)
        return names;
    // Holds the array of records and, behind it, the names they point to, so the names are copied
    // out while the buffer lives.
    QByteArray buffer(qsizetype(needed), Qt::Uninitialized);
    if (!::EnumPrintersW(flags, nullptr, 4, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed, &count))
        return names;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.constData());
    for (DWORD i = 0; i < count; ++i)
        names.append(QString::fromWCharArray(printers[i].pPrinterName));
    return names;
}

// Follows the same two steps. The size counts the closing zero, so a name of 7 characters needs 8;
// converting from c_str() leaves that zero out of the result. An empty text means that there is no
// default printer or that the query failed.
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

// Rendering and printing live in a library of their own beside the plugin (Qt Pdf and Qt's printing come with
// it), loaded on the first call.
PrintOutput* printOutput(QString* error)
{
    // Kept for later calls once loading succeeds. After a failure it stays null, so the next call
    // tries again.
    static PrintOutput* output = nullptr;
    if (!output) {
        // Only its address counts: it lies inside this plugin's own module and so leads to the
        // folder where the library is looked for.
        static const int anchor = 0;
        output = engine::loadInterface<PrintOutput>(
            engine::folderOfModule(&anchor), printLibraryName, printFactorySymbol, error);
    }
    return output;
}

#endif

// The document and job name of a "print" or "open" call; nothing when the reply has been answered.
template <typename Job> std::optional<Job> jobArguments(const QVariantMap& args, const Reply& reply)
{
    // Job can be ShellJob or PrintJob, as both have bytes, path and jobName. "pdf" wins when
    // "path" is given too. Empty bytes pass here and are refused later, when the document does not
    // read as a PDF.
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
        // Also refuses an empty path, so a filled job.path always means a file and an empty one
        // means that the bytes count. stage() and the printing library rely on this.
        if (!QFileInfo(*path).isFile()) {
            reply.failure(ChannelErrorCode::InvalidArgument, QStringLiteral("no such file"));
            return std::nullopt;
        }
        job.path = *path;
    }
    // Used when the argument is absent; a jobName that is not text fails the call instead. An
    // empty text ends up as "document.pdf" as well, through pdfFileName().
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

// Runs within the handler, not on a worker. StagedDocuments has no lock of its own, so moving this
// or openCall() to another thread would need one.
void printCall(const QVariantMap& args, const Reply& reply, StagedDocuments& documents)
{
    if (auto job = jobArguments<ShellJob>(args, reply))
        reply.send(shellVerb(L"print", *job, documents, QStringLiteral("system")));
}

void openCall(const QVariantMap& args, const Reply& reply, StagedDocuments& documents)
{
    if (auto job = jobArguments<ShellJob>(args, reply))
        reply.send(shellVerb(L"open", *job, documents, QStringLiteral("viewer")));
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
    // On failure the reply has already been answered, so returning is all that is left to do.
    auto job = jobArguments<PrintJob>(args, reply);
    if (!job)
        return;
    QString error;
    PrintOutput* output = printOutput(&error);
    if (!output) {
        reply.failure(ChannelErrorCode::Failed, QStringLiteral("no printing: %1").arg(error));
        return;
    }
    // Chosen before the worker starts and passed along in the job. An empty name is no error here:
    // the output then writes a PDF file.
    job->printer = output->chosenPrinter();
    (void)QtConcurrent::run([output, job = std::move(*job), reply] { reply.send(output->print(job)); });
}

// Lists names only, yet needs the printing library too, so this call may be the one that loads it.
void printersCall(const Reply& reply)
{
    QString error;
    PrintOutput* output = printOutput(&error);
    if (!output) {
        reply.failure(ChannelErrorCode::Failed, QStringLiteral("no printing: %1").arg(error));
        return;
    }
    reply.success(QVariantMap{
        {QStringLiteral("printers"), output->printerNames()},
        {QStringLiteral("default"), output->defaultPrinterName()},
    });
}

#endif

} // namespace
} // namespace mivora::plugins::printing

void RegisterPrintingPlugin(mivora::engine::PluginRegistrar* registrar)
{
    using namespace mivora::plugins::printing;
    using mivora::engine::Reply;
#if defined(Q_OS_WIN)
    // The staged copies go with the channels, which end with the program.
    const auto documents = std::make_shared<StagedDocuments>(stagingFolder());
    // Both document handlers share one StagedDocuments, so a copy staged by "open" can be cleaned
    // up during a later "print" and the other way round.
    registrar->channels().registerMethods(channelName,
        {
            {QStringLiteral("print"),
                [documents](const QVariantMap& args, Reply reply) { printCall(args, reply, *documents); }},
            {QStringLiteral("printers"), [](const QVariantMap&, Reply reply) { printersCall(reply); }},
            {QStringLiteral("open"),
                [documents](const QVariantMap& args, Reply reply) { openCall(args, reply, *documents); }},
        });
#else
    // There is no "open" in this build, and the handlers capture nothing: the loaded output is
    // kept in printOutput().
    registrar->channels().registerMethods(channelName,
        {
            {QStringLiteral("print"), [](const QVariantMap& args, Reply reply) { printCall(args, reply); }},
            {QStringLiteral("printers"), [](const QVariantMap&, Reply reply) { printersCall(reply); }},
        });
#endif
}
