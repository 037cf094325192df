/*
 * Opens PDF documents from bytes or a path through Qt PDF and turns their pages into images. Each
 * open returns a new object that the caller owns, while the exported function hands out one shared
 * renderer. A failed load is not reported at opening: it shows as a page count of zero.
 */
#include "pdf_renderer.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>

namespace {

class QtPdfPages : public PdfPages {
public:
    explicit QtPdfPages(const QByteArray& bytes)
    {
        buffer_.setData(bytes);
        buffer_.open(QIODevice::ReadOnly);
        document_.load(&buffer_);
    }
    explicit QtPdfPages(const QString& path) { document_.load(path); }
    ~QtPdfPages() override { document_.close(); }

    int pageCount() const override
    {
        return document_.status() == QPdfDocument::Status::Ready ? document_.pageCount() : 0;
    }

    QSizeF pagePointSize(int page) const override { return document_.pagePointSize(page); }

    QImage render(int page, QSize pixels) override
    {
        QImage sheet(pixels, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        painter.drawImage(0, 0, document_.render(page, pixels));
        return sheet;
    }

private:
    // Declared before document_, so it is destroyed after it: the document reads from this buffer
    // for as long as it is open.
    QBuffer buffer_;
    QPdfDocument document_;
};

class QtPdfRenderer : public PdfRenderer {
public:
    std::unique_ptr<PdfPages> openBytes(const QByteArray& bytes) override
    {
        return std::make_unique<QtPdfPages>(bytes);
    }
    std::unique_ptr<PdfPages> openFile(const QString& path) override { return std::make_unique<QtPdfPages>(path); }
};

} // namespace

extern "C" Q_DECL_EXPORT PdfRenderer* mivoraPdfRenderer()
{
    static QtPdfRenderer renderer;
    return &renderer;
}
