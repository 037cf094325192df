/*
 * Splits a multipart/form-data body into its parts, each with a name, file name, content type and
 * data. The boundary is first taken from the Content-Type header, where no usable boundary gives
 * nullopt; the body is then cut at that boundary. Both the boundary and the part names go through
 * the same parameter reader. A body that breaks the format throws a validation error, so no
 * partial list of parts is returned.
 */
#include "http/multipart.h"

#include "base/api_error.h"

#include <QList>

namespace mivora::server {

namespace {

constexpr int kMaxParts = 16;
constexpr qsizetype kMaxHeaderBlock = 8 * 1024;

[[noreturn]] void malformed()
{
    throwValidation("Malformed Multipart Body");
}

bool isBoundaryChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
        || QByteArrayView("'()+_,-./:=? ").contains(c);
}

// The value of `param` in a header value such as `form-data; name="mediaFile"; filename="a.jpg"`.
QByteArray headerParameter(const QByteArray& value, const QByteArray& param)
{
    qsizetype at = value.indexOf(';');
    while (at >= 0 && at < value.size()) {
        ++at;
        while (at < value.size() && (value[at] == ' ' || value[at] == '\t'))
            ++at;
        const qsizetype equals = value.indexOf('=', at);
        if (equals < 0)
            return {};
        const QByteArray key = value.mid(at, equals - at).trimmed().toLower();
        qsizetype cursor = equals + 1;
        QByteArray parsed;
        if (cursor < value.size() && value[cursor] == '"') {
            ++cursor;
            while (cursor < value.size() && value[cursor] != '"') {
                // A backslash is dropped and the character after it kept, so an escaped quote does
                // not end the value.
                if (value[cursor] == '\\' && cursor + 1 < value.size())
                    ++cursor;
                parsed += value[cursor++];
            }
            ++cursor;
        } else {
            while (cursor < value.size() && value[cursor] != ';')
                parsed += value[cursor++];
            parsed = parsed.trimmed();
        }
        if (key == param)
            return parsed;
        // The cursor is past the closing quote here, so a semicolon inside quotes, as in
        // name="a;b", does not split the value.
        at = value.indexOf(';', cursor);
    }
    return {};
}

} // namespace

std::optional<QByteArray> multipartBoundary(const QByteArray& contentType)
{
    const QByteArray type = contentType.left(contentType.indexOf(';')).trimmed().toLower();
    if (type != "multipart/form-data")
        return std::nullopt;
    const QByteArray boundary = headerParameter(contentType, "boundary");
    // A space may stand inside a boundary but not end it.
    if (boundary.isEmpty() || boundary.size() > 70 || boundary.endsWith(' '))
        return std::nullopt;
    for (const char c : boundary) {
        if (!isBoundaryChar(c))
            return std::nullopt;
    }
    return boundary;
}

std::vector<MultipartPart> parseMultipart(const QByteArray& body, const QByteArray& boundary)
{
    const QByteArray delimiter = QByteArray("--") + boundary;
    const QByteArray nextDelimiter = QByteArray("\r\n") + delimiter;
    qsizetype at = 0;
    if (!body.startsWith(delimiter)) {
        at = body.indexOf(nextDelimiter);
        if (at < 0)
            malformed();
        at += 2;
    }
    std::vector<MultipartPart> parts;
    // Each turn starts with `at` on the dashes of a delimiter. With boundary X and body "--X\r\nA:
    // b\r\n\r\nhi\r\n--X--", the headers start at 5, the data runs from 13 to 15, and `at` becomes
    // 17, where the closing delimiter ends the loop.
    while (true) {
        at += delimiter.size();
        if (body.mid(at, 2) == "--")
            return parts;
        while (at < body.size() && (body[at] == ' ' || body[at] == '\t'))
            ++at;
        // Refuses a longer boundary that merely begins with this one.
        if (body.mid(at, 2) != "\r\n")
            malformed();
        at += 2;
        // Checked after the closing delimiter, so exactly kMaxParts parts still pass.
        if (static_cast<int>(parts.size()) >= kMaxParts)
            throwValidation("Too Many Parts");
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", at);
        if (headerEnd < 0 || headerEnd - at > kMaxHeaderBlock)
            malformed();
        MultipartPart part;
        const QList<QByteArray> lines = body.mid(at, headerEnd - at).split('\n');
        for (QByteArray line : lines) {
            line = line.trimmed();
            if (line.isEmpty())
                continue;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                malformed();
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                if (!value.toLower().startsWith("form-data"))
                    malformed();
                part.name = headerParameter(value, "name");
                part.fileName = headerParameter(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headerEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the data; an empty
        // part has dataEnd equal to dataStart.
        const qsizetype dataEnd = body.indexOf(nextDelimiter, dataStart);
        if (dataEnd < 0)
            malformed();
        part.data = body.mid(dataStart, dataEnd - dataStart);
        parts.push_back(std::move(part));
        at = dataEnd + 2;
    }
}

} // namespace mivora::server
