#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <memory>

// One opened PDF document's pages.
class PdfPages {
public:
    virtual ~PdfPages() = default;
    // 0 until the document has been read whole.
    virtual int pageCount() const = 0;
    virtual QSizeF pagePointSize(int page) const = 0;
    // The page drawn on white at `pixels`.
    virtual QImage render(int page, QSize pixels) = 0;
};

// The PDF renderer (Qt Pdf). It lives in a library of its own in the data folder, loaded when the first
// document is shown.
class PdfRenderer {
public:
    virtual ~PdfRenderer() = default;
    virtual std::unique_ptr<PdfPages> openBytes(const QByteArray& bytes) = 0;
    virtual std::unique_ptr<PdfPages> openFile(const QString& path) = 0;
};

namespace pdf_renderer {

// The library's file name (without prefix and suffix) and its one entry, a `PdfRenderer* ()`.
inline const QString libraryName = QStringLiteral("mivora_pdf");
inline constexpr char factorySymbol[] = "mivoraPdfRenderer";

} // namespace pdf_renderer
