/*
 * Takes a document as bytes or as a path, with at most one of the two set, and serves it for
 * viewing, printing and saving. A new source goes through reload(), which replaces the opened
 * document, resets the page list and then announces the change, upon which page items drop their
 * cached images and draw again. Printing and opening are channel calls whose results arrive in
 * callbacks, while saving is done directly. The build decides whether pages are drawn here or only
 * the document's signature is checked.
 */
#include "pdf_preview.h"

#include "app_environment.h"
#include "banner_service.h"
#include "pdf_renderer.h"
#include "snack_bar_service.h"

#include <mivora/channels.h>
#include <mivora/library_loader.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QQuickWindow>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString printingChannel = QStringLiteral("mivora/printing");
// What the page says when the system has no program for PDF files.
const QString noPdfProgramText = QStringLiteral("No program for PDF files was found");

#ifdef MIVORA_QT_PDF
// The renderer, loaded when the first document is shown; nullptr when its library cannot be loaded.
PdfRenderer* pdfRenderer()
{
    static const int anchor = 0;
    // The static keeps the first outcome, nullptr included, so a failed load is not tried again
    // while the program runs.
    static PdfRenderer* const renderer = mivora::engine::loadInterfaceBeside<PdfRenderer>(
        &anchor, pdf_renderer::libraryName, pdf_renderer::factorySymbol, "pdf preview");
    return renderer;
}
#endif

} // namespace

PdfPreview::PdfPreview(QObject* parent)
    : QObject(parent)
    , pages_(new PdfPageList(this))
{
}

PdfPreview::~PdfPreview() = default;

void PdfPreview::setPdf(const QByteArray& bytes)
{
    // The second test matters for an empty array: while a file is shown, pdf_ is already empty,
    // yet the call must go on to clear that file.
    if (bytes == pdf_ && file_.isEmpty())
        return;
    pdf_ = bytes;
    file_.clear();
    reload();
}

void PdfPreview::setFile(const QString& path)
{
    // Setting the same path again does nothing, so a file rewritten on disk is not reopened this
    // way.
    if (path == file_ && pdf_.isEmpty())
        return;
    pdf_.clear();
    file_ = path;
    reload();
}

#ifdef MIVORA_QT_PDF

bool PdfPreview::showsPages()
{
    return true;
}

void PdfPreview::reload()
{
    document_.reset();
    // The renderer is asked for only when there is something to show, so an empty preview does not
    // load the library.
    if (PdfRenderer* renderer = pdf_.isEmpty() && file_.isEmpty() ? nullptr : pdfRenderer()) {
        if (!pdf_.isEmpty())
            document_ = renderer->openBytes(pdf_);
        else if (!file_.isEmpty())
            document_ = renderer->openFile(file_);
    }
    // The list takes its count from document_, so it is reset after the new document is in place
    // and before documentChanged, whose receivers then find matching rows.
    pages_->reset();
    emit documentChanged();
}

int PdfPreview::pageCount() const
{
    return document_ ? document_->pageCount() : 0;
}

bool PdfPreview::ready() const
{
    return pageCount() > 0;
}

QSizeF PdfPreview::pagePointSize(int page) const
{
    // This range check also guards the pointer: without a document pageCount() is 0, so no page
    // number passes and document_ is not touched.
    return page >= 0 && page < pageCount() ? document_->pagePointSize(page) : QSizeF();
}

QImage PdfPreview::renderPage(int page, QSize pixels)
{
    if (page < 0 || page >= pageCount() || pixels.isEmpty())
        return {};
    return document_->render(page, pixels);
}

#else

// No renderer: a document is ready when it reads as a PDF; its pages are the system viewer's to show.
bool PdfPreview::showsPages()
{
    return false;
}

void PdfPreview::reload()
{
    pages_->reset();
    // The page count stays 0 in this build, but the signal is still needed for bindings to read
    // `ready` again.
    emit documentChanged();
}

int PdfPreview::pageCount() const
{
    return 0;
}

bool PdfPreview::ready() const
{
    if (!pdf_.isEmpty())
        return pdf_.startsWith("%PDF-");
    if (file_.isEmpty())
        return false;
    QFile in(file_);
    // Five bytes are enough for the signature; the file is opened anew at each call, so the answer
    // follows what is on disk at that moment.
    return in.open(QIODevice::ReadOnly) && in.read(5) == "%PDF-";
}

QSizeF PdfPreview::pagePointSize(int) const
{
    return {};
}

QImage PdfPreview::renderPage(int, QSize)
{
    return {};
}

#endif

void PdfPreview::setJobName(const QString& name)
{
    if (name == jobName_)
        return;
    jobName_ = name;
    emit jobNameChanged();
}

QUrl PdfPreview::suggestedFolder() const
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QUrl::fromLocalFile(folder.isEmpty() ? QDir::homePath() : folder);
}

QUrl PdfPreview::suggestedFile() const
{
    return QUrl::fromLocalFile(QDir(suggestedFolder().toLocalFile()).filePath(jobName_));
}

void PdfPreview::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    emit busyChanged();
}

QByteArray PdfPreview::documentBytes() const
{
    if (!pdf_.isEmpty())
        return pdf_;
    // A file that cannot be read gives an empty array, which saveTo() treats as a failure.
    QFile in(file_);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void PdfPreview::printDocument()
{
    auto* channels = AppEnvironment::instance().channels();
    // Without channels the caller gets a failed `printed`; when the document is not ready or a
    // print is running, the call ends with no signal.
    if (!ready() || busy_ || !channels) {
        if (!channels)
            emit printed(false, QString(), QString(), 0, QStringLiteral("no printing channel"));
        return;
    }
    QVariantMap args{{QStringLiteral("jobName"), jobName_}};
    if (!pdf_.isEmpty())
        args.insert(QStringLiteral("pdf"), pdf_);
    else
        args.insert(QStringLiteral("path"), file_);
    // Set before the call so that a second print is turned away until the reply arrives.
    setBusy(true);
    channels->call(
        printingChannel, QStringLiteral("print"), args, this, [this](const mivora::engine::ChannelResult& result) {
            // Cleared before the outcome is announced, so a receiver of `printed` may start the
            // next print at once.
            setBusy(false);
            if (!result.ok()) {
                tellFailure(QStringLiteral("Print Failed"), result.error());
                emit printed(false, QString(), QString(), 0, result.error().message);
                return;
            }
            setNoPdfProgram(false);
            const QVariantMap reply = result.map();
            const QString destination = reply.value(QStringLiteral("destination")).toString();
            const QString path = reply.value(QStringLiteral("path")).toString();
            if (destination == QStringLiteral("file"))
                SnackBarService::instance().show(QStringLiteral("No Printer Found"),
                    QStringLiteral("Saved as ") + QDir::toNativeSeparators(path), SnackBarService::copyNoteDuration);
            emit printed(true, destination, path, reply.value(QStringLiteral("pages")).toInt(), QString());
        });
}

void PdfPreview::openInViewer()
{
    auto* channels = AppEnvironment::instance().channels();
    if (!ready() || busy_ || !channels)
        return;
    QVariantMap args{{QStringLiteral("jobName"), jobName_}};
    if (!pdf_.isEmpty())
        args.insert(QStringLiteral("pdf"), pdf_);
    else
        args.insert(QStringLiteral("path"), file_);
    channels->call(
        printingChannel, QStringLiteral("open"), args, this, [this](const mivora::engine::ChannelResult& result) {
            if (!result.ok()) {
                tellFailure(QStringLiteral("PDF Not Opened"), result.error());
                return;
            }
            // A program for PDF files has since been installed.
            setNoPdfProgram(false);
        });
}

void PdfPreview::tellFailure(const QString& title, const mivora::engine::ChannelError& error)
{
    // The printing plugin answers "unsupported" when the system has no program for PDF files.
    const bool missing = error.code == mivora::engine::ChannelErrorCode::Unsupported;
    // Any other error clears the flag, so after a failure it tells only whether that latest one
    // was "unsupported".
    setNoPdfProgram(missing);
    common_widgets::myMaterialBanner(missing ? noPdfProgramText : title, u"error");
}

void PdfPreview::setNoPdfProgram(bool missing)
{
    if (missing == noPdfProgram_)
        return;
    noPdfProgram_ = missing;
    emit noPdfProgramChanged();
}

bool PdfPreview::saveTo(const QUrl& target)
{
    // The built-in dialog may answer with a bare path, without the file scheme.
    QString path;
    if (target.isLocalFile())
        path = target.toLocalFile();
    else if (target.scheme().isEmpty() && QDir::isAbsolutePath(target.path()))
        path = target.path();
    const QByteArray bytes = ready() ? documentBytes() : QByteArray();
    bool saved = false;
    if (!path.isEmpty() && !bytes.isEmpty()) {
        QSaveFile out(path);
        // QSaveFile writes to a temporary file and replaces the target only in commit(). The chain
        // stops at the first failure, so a short write is not committed.
        saved = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
    }
    if (saved)
        SnackBarService::instance().show(QStringLiteral("PDF Saved"), QDir::toNativeSeparators(path));
    else
        common_widgets::myMaterialBanner(QStringLiteral("File Not Saved"), u"error");
    return saved;
}

PdfPageList::PdfPageList(PdfPreview* preview)
    : QAbstractListModel(preview)
    , preview_(preview)
{
}

int PdfPageList::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a page, and a page has no children.
    return parent.isValid() ? 0 : count_;
}

QVariant PdfPageList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count_)
        return {};
    switch (role) {
    case PageRole:
        return index.row();
    case PointSizeRole:
        return preview_->pagePointSize(index.row());
    case PreviewRole:
        return QVariant::fromValue(preview_);
    default:
        return {};
    }
}

QHash<int, QByteArray> PdfPageList::roleNames() const
{
    return {{PageRole, "page"}, {PointSizeRole, "pointSize"}, {PreviewRole, "preview"}};
}

void PdfPageList::reset()
{
    beginResetModel();
    // The count is copied between the begin and end calls, so rowCount() changes only inside a
    // reset, as views require.
    count_ = preview_->pageCount();
    endResetModel();
}

PdfPageView::PdfPageView(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setFillColor(Qt::white);
}

void PdfPageView::paint(QPainter* painter)
{
    if (!preview_)
        return;
    // Drawn at the screen's pixels once per size; a new document or page draws it afresh.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (size() * ratio).toSize();
    // The image's size is the cache key: an item of 300 x 400 at ratio 2 needs 600 x 800 pixels,
    // and repaints at that size reuse the image. A page that could not be drawn leaves an empty
    // image, so it is tried again at the next paint.
    if (rendered_.size() != pixels)
        rendered_ = preview_->renderPage(page_, pixels);
    painter->drawImage(QRectF(QPointF(0, 0), size()), rendered_);
}

void PdfPageView::setPreview(PdfPreview* preview)
{
    if (preview == preview_)
        return;
    // Without this, the former preview's changes would go on discarding this item's image.
    disconnect(documentConnection_);
    preview_ = preview;
    if (preview)
        documentConnection_ = connect(preview, &PdfPreview::documentChanged, this, &PdfPageView::forget);
    forget();
    emit previewChanged();
}

void PdfPageView::setPage(int page)
{
    if (page == page_)
        return;
    page_ = page;
    forget();
    emit pageChanged();
}

void PdfPageView::forget()
{
    // Emptying the image forces a fresh drawing even at an unchanged size, which the size test in
    // paint() alone would miss.
    rendered_ = QImage();
    update();
}
