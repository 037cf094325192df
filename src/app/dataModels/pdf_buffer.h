#pragma once

#include "record_coding.h"

#include <QByteArray>

namespace mivora {

// A PDF file rendered by the server, one integer per byte.
struct PdfServerBuffer : Record<PdfServerBuffer, "PdfServerBuffer"> {
    Text type;
    std::vector<std::int64_t> data;

    static constexpr auto fields = std::tuple{
        field("type", &PdfServerBuffer::type),
        field("data", &PdfServerBuffer::data),
    };

    // The file's bytes: the low eight bits of each value.
    QByteArray bytes() const;

    friend bool operator==(const PdfServerBuffer&, const PdfServerBuffer&) = default;
};

// The "data" object of a PDF reply.
struct PdfBuffer : Record<PdfBuffer, "PdfBuffer"> {
    PdfServerBuffer pdfServerBuffer;

    static constexpr auto fields = std::tuple{
        field("pdfServerBuffer", &PdfBuffer::pdfServerBuffer),
    };

    friend bool operator==(const PdfBuffer&, const PdfBuffer&) = default;
};

namespace pdf_buffer {
inline PdfBuffer pdfBufferFromJson(std::string_view text)
{
    return decodeOne<PdfBuffer>(text);
}
} // namespace pdf_buffer

} // namespace mivora
