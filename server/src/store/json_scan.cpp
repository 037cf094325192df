#include "store/json_scan.h"

namespace mivora::server {

namespace {

// ---- top-level values of a stored text, read without parsing the rest ----

constexpr std::size_t kNone = std::string_view::npos;

std::size_t skipSpace(std::string_view text, std::size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
        ++at;
    return at;
}

// Past the string that opens at `at`, or kNone.
std::size_t skipString(std::string_view text, std::size_t at)
{
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at + 1;
    }
    return kNone;
}

// Past the value that starts at `at`, or kNone.
std::size_t skipValue(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return kNone;
    if (text[at] == '"')
        return skipString(text, at);
    if (text[at] == '{' || text[at] == '[') {
        int depth = 0;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '"') {
                at = skipString(text, at);
                if (at == kNone)
                    return kNone;
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return at + 1;
            }
            ++at;
        }
        return kNone;
    }
    const std::size_t start = at;
    while (at < text.size() && text[at] != ',' && text[at] != '}' && text[at] != ']' && text[at] != ' '
        && text[at] != '\n' && text[at] != '\r' && text[at] != '\t')
        ++at;
    return at == start ? kNone : at;
}

} // namespace

// The raw texts of the object's top-level values of `keys` (empty where missing); false when `text` is not an
// object this reads to its end.
bool topValues(std::string_view text, const std::vector<std::string_view>& keys, std::vector<std::string_view>& raw)
{
    raw.assign(keys.size(), {});
    std::size_t at = skipSpace(text, 0);
    if (at >= text.size() || text[at] != '{')
        return false;
    at = skipSpace(text, at + 1);
    if (at < text.size() && text[at] == '}')
        return true;
    while (at < text.size()) {
        if (text[at] != '"')
            return false;
        const std::size_t keyEnd = skipString(text, at);
        if (keyEnd == kNone)
            return false;
        std::string_view key = text.substr(at + 1, keyEnd - at - 2);
        std::string unescaped;
        if (key.find('\\') != kNone) {
            const Json parsed = Json::parse(text.substr(at, keyEnd - at), nullptr, false);
            if (!parsed.is_string())
                return false;
            unescaped = parsed.get<std::string>();
            key = unescaped;
        }
        at = skipSpace(text, keyEnd);
        if (at >= text.size() || text[at] != ':')
            return false;
        at = skipSpace(text, at + 1);
        const std::size_t valueEnd = skipValue(text, at);
        if (valueEnd == kNone)
            return false;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (keys[k] == key)
                raw[k] = text.substr(at, valueEnd - at);
        }
        at = skipSpace(text, valueEnd);
        if (at < text.size() && text[at] == '}')
            return skipSpace(text, at + 1) == text.size();
        if (at >= text.size() || text[at] != ',')
            return false;
        at = skipSpace(text, at + 1);
    }
    return false;
}

// A column's cell of a raw value (empty: missing); a text views `raw`. A text written with escapes is left to
// the record (Complex), as objects and lists are.
Cell cellOfRaw(std::string_view raw)
{
    Cell cell;
    if (raw.empty())
        return cell;
    if (raw.front() == '"') {
        if (raw.find('\\') == kNone)
            return Cell::ofText(raw.substr(1, raw.size() - 2));
        cell.type = Cell::Type::Complex;
        return cell;
    }
    if (raw.front() == '{' || raw.front() == '[') {
        cell.type = Cell::Type::Complex;
        return cell;
    }
    if (raw.size() == 1 && raw.front() >= '0' && raw.front() <= '9') {
        cell.type = Cell::Type::Integer;
        cell.setInteger(raw.front() - '0');
        return cell;
    }
    const Json value = Json::parse(raw, nullptr, false);
    if (value.is_discarded()) {
        cell.type = Cell::Type::Complex;
        return cell;
    }
    return Cell::of(&value);
}

} // namespace mivora::server
