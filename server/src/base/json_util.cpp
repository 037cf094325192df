/*
 * Reads request bodies into JSON objects and writes JSON values out as compact text. A body passes
 * a depth scan before it is parsed, so an overly nested one is refused without building its tree.
 * Output has two routes: dumpJson returns a new string and replaces invalid UTF-8, while
 * appendJson walks the value and adds straight to the caller's buffer.
 */
#include "base/json_util.h"

#include "base/api_error.h"

namespace mivora::server {

// Counts brackets without parsing, ignoring those inside strings. The escape flag keeps the quote
// in "a\"{" from ending the string early. Mismatched brackets are not noticed here; the parser
// refuses them.
bool nestingWithin(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '{':
        case '[':
            // The limit itself is allowed: with maxDepth 2, "[[1]]" passes and "[[[1]]]" fails at
            // the third bracket.
            if (++depth > maxDepth)
                return false;
            break;
        case '}':
        case ']':
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

Json parseRequestObject(const QByteArray& body)
{
    const std::string_view text(body.constData(), static_cast<std::size_t>(body.size()));
    // An empty or blank body counts as an object without members, so operations without arguments
    // need no body.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return Json::object();
    if (!nestingWithin(text, kMaxJsonDepth))
        throwValidation("Request Nested Too Deeply");
    // With exceptions turned off, a syntax error yields a discarded value, which becomes the 400
    // answer below.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        throwValidation("Invalid JSON Body");
    if (!parsed.is_object())
        throwValidation("Request Body Must Be An Object");
    return parsed;
}

std::string dumpJson(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void appendJsonString(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // Start of the stretch not yet copied. Characters that need no escape are appended in whole
    // stretches: for a, line feed, b, the "a" is copied, then the escape, and "b" after the loop.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up pass unchanged, so the text should already be valid UTF-8.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
            break;
        }
    }
    out.append(text.data() + plain, text.size() - plain);
    out += '"';
}

void appendJson(std::string& out, const Json& value)
{
    // Recurses once per nesting level and writes members in their stored order.
    switch (value.type()) {
    case Json::value_t::null:
        out += "null";
        break;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        break;
    case Json::value_t::string:
        appendJsonString(out, value.get_ref<const std::string&>());
        break;
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            appendJsonString(out, it.key());
            out += ':';
            appendJson(out, it.value());
        }
        out += '}';
        break;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ',';
            first = false;
            appendJson(out, element);
        }
        out += ']';
        break;
    }
    default:
        // Floating-point numbers end up here, so they are written exactly as dumpJson writes them.
        out += dumpJson(value);
        break;
    }
}

// The pointer refers into the object, so it is valid only while that object lives unchanged.
const Json* memberOf(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string textMember(const Json& object, std::string_view key, const std::string& fallback)
{
    const Json* value = memberOf(object, key);
    return value && value->is_string() ? value->get<std::string>() : fallback;
}

} // namespace mivora::server
