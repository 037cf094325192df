#include "record_coding.h"

namespace mivora {

QVariant jsonToVariant(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue<qint64>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QVariant::fromValue<quint64>(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::binary:
        return {};
    case Json::value_t::array: {
        QVariantList out;
        out.reserve(static_cast<qsizetype>(value.size()));
        for (const auto& e : value)
            out.push_back(jsonToVariant(e));
        return out;
    }
    case Json::value_t::object: {
        QVariantMap out;
        for (const auto& [k, v] : value.items())
            out.insert(QString::fromStdString(k), jsonToVariant(v));
        return out;
    }
    }
    return {};
}

namespace {

// No reply nests anywhere near this deep; deeper text would only exhaust the stack in the recursive copies,
// comparisons and views of untyped values.
constexpr int maxNesting = 256;

bool nestsTooDeep(std::string_view text)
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
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxNesting)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

Json parseReplyText(std::string_view text, std::string_view record)
{
    if (nestsTooDeep(text))
        coding::fail(record, "<text>", "nested too deeply");
    // The parser takes a NUL byte for the end of the text and would ignore what follows it.
    if (text.find('\0') != std::string_view::npos)
        coding::fail(record, "<text>", "not JSON");
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        coding::fail(record, "<text>", "not JSON");
    return parsed;
}

} // namespace mivora
