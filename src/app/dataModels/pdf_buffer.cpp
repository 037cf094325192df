/*
 * Turns the decoded integer list of a PDF reply into raw bytes.
 */
#include "pdf_buffer.h"

namespace mivora {

QByteArray PdfServerBuffer::bytes() const
{
    // May start uninitialized because the loop writes one byte per value; 255 and -1 both give
    // 0xFF.
    QByteArray out(static_cast<qsizetype>(data.size()), Qt::Uninitialized);
    char* target = out.data();
    for (const std::int64_t value : data)
        *target++ = static_cast<char>(static_cast<unsigned char>(value & 0xff));
    return out;
}

} // namespace mivora
