#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace mivora::server {

struct MultipartPart {
    QByteArray name; // the "name" of its Content-Disposition
    QByteArray fileName; // the "filename", when given
    QByteArray contentType; // its Content-Type, when given
    QByteArray data;
};

// The boundary of a "multipart/form-data; boundary=..." Content-Type (quoted or not), when valid.
std::optional<QByteArray> multipartBoundary(const QByteArray& contentType);

// The parts of a multipart/form-data body. At most 16 parts with header blocks of at most 8 KiB; anything
// malformed is a ValidationError.
std::vector<MultipartPart> parseMultipart(const QByteArray& body, const QByteArray& boundary);

} // namespace mivora::server
