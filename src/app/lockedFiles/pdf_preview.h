#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <memory>

namespace mivora::engine {
struct ChannelError;
}

class PdfPageList;
class PdfPages;

// One PDF document to show, print and save, given as bytes (such as a server's rendering) or as a file. QML
// shows its `pages` one under another (`PdfPreviewArea`); printing goes through the printing channel, which
// writes a PDF file where no printer is installed; saving writes the document to a file the user chose.
// Where no PDF renderer is built in (`showsPages` false), the pages are not drawn: the document is opened in
// the system's viewer and printed by the system, both through the printing channel.
class PdfPreview : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray pdf READ pdf WRITE setPdf NOTIFY documentChanged)
    Q_PROPERTY(QString file READ file WRITE setFile NOTIFY documentChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY documentChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY documentChanged)
    Q_PROPERTY(bool showsPages READ showsPages CONSTANT)
    Q_PROPERTY(PdfPageList* pages READ pages CONSTANT)
    Q_PROPERTY(QString jobName READ jobName WRITE setJobName NOTIFY jobNameChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QUrl suggestedFile READ suggestedFile NOTIFY jobNameChanged)
    Q_PROPERTY(QUrl suggestedFolder READ suggestedFolder CONSTANT)
    // The system has no program for PDF files (a print or open call said so, and none has worked since): the
    // page says it and offers saving the document instead.
    Q_PROPERTY(bool noPdfProgram READ noPdfProgram NOTIFY noPdfProgramChanged)
public:
    explicit PdfPreview(QObject* parent = nullptr);
    ~PdfPreview() override;

    QByteArray pdf() const { return pdf_; }
    // Shows these bytes; an empty array shows nothing.
    void setPdf(const QByteArray& bytes);
    QString file() const { return file_; }
    // Shows this file (a local path); an empty path shows nothing.
    void setFile(const QString& path);
    int pageCount() const;
    bool ready() const;
    static bool showsPages();
    PdfPageList* pages() const { return pages_; }
    QString jobName() const { return jobName_; }
    void setJobName(const QString& name);
    bool busy() const { return busy_; }
    bool noPdfProgram() const { return noPdfProgram_; }
    // Where the save dialog starts: the job's name in the user's Documents folder.
    QUrl suggestedFile() const;
    QUrl suggestedFolder() const;

    // A page's size in points, and the page drawn on white at `pixels`; empty when there is no such page.
    QSizeF pagePointSize(int page) const;
    QImage renderPage(int page, QSize pixels);

    // Prints on the default printer, else into a PDF file (whose place the snack bar tells); `printed` follows.
    Q_INVOKABLE void printDocument();
    // Hands the document to the system's PDF viewer; a failure shows an error banner, and an open that works
    // clears `noPdfProgram`.
    Q_INVOKABLE void openInViewer();
    // Writes the document to `target` (a local file) in one piece; a failure leaves any file there as it was
    // and shows an error banner.
    Q_INVOKABLE bool saveTo(const QUrl& target);

signals:
    void documentChanged();
    void jobNameChanged();
    void busyChanged();
    void noPdfProgramChanged();
    // The print's outcome: where it went ("printer" or "file"), the file written, the pages printed; or an error.
    void printed(bool ok, const QString& destination, const QString& path, int pages, const QString& error);

private:
    void reload();
    QByteArray documentBytes() const;
    void setBusy(bool busy);
    void setNoPdfProgram(bool missing);
    // The banner for a failed print or open call, and whether it said that no PDF program exists.
    void tellFailure(const QString& title, const mivora::engine::ChannelError& error);

    QByteArray pdf_;
    QString file_;
    QString jobName_ = QStringLiteral("document.pdf");
    bool busy_ = false;
    bool noPdfProgram_ = false;
    std::unique_ptr<PdfPages> document_; // nullptr: nothing shown, or no renderer
    PdfPageList* pages_;
};

// The pages of a preview for a list view: roles `page` (from 0), `pointSize` and `preview`.
class PdfPageList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by PdfPreview")
public:
    enum Role { PageRole = Qt::UserRole + 1, PointSizeRole, PreviewRole };

    explicit PdfPageList(PdfPreview* preview);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void reset();

private:
    PdfPreview* preview_;
    int count_ = 0;
};

// One page of a preview, drawn to fill the item.
class PdfPageView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PdfPreview* preview READ preview WRITE setPreview NOTIFY previewChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
public:
    explicit PdfPageView(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    PdfPreview* preview() const { return preview_; }
    void setPreview(PdfPreview* preview);
    int page() const { return page_; }
    void setPage(int page);

signals:
    void previewChanged();
    void pageChanged();

private:
    void forget();

    QPointer<PdfPreview> preview_;
    QMetaObject::Connection documentConnection_;
    int page_ = 0;
    QImage rendered_;
};
