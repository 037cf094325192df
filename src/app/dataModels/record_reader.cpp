#include "record_reader.h"

#if MIVORA_FAST_READER

#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mivora::reader {

namespace ondemand = simdjson::ondemand;

class Value {
public:
    Value(ondemand::value v, const char* end, TextStore* texts)
        : v(v)
        , end(end)
        , texts(texts)
    {
    }
    ondemand::value v;
    const char* end; // the document's end
    TextStore* texts; // the document's long texts
};

bool available()
{
    return true;
}

// The largest padded copy of a reply kept for the next one.
constexpr std::size_t keptCopy = std::size_t{1} << 20;

struct PaddedCopy {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

// The first quote or backslash from `at` on, in a string of the padded copy: the end of the string's bytes when
// they hold no escape. Sixteen bytes are looked at a time; the padding after the text keeps every load inside
// the copy.
const char* quoteOrEscape(const char* at)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i escape = _mm_set1_epi8('\\');
    for (;; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, escape)));
        if (found != 0)
            return at + __builtin_ctz(static_cast<unsigned>(found));
    }
#else
    while (*at != '"' && *at != '\\')
        ++at;
    return at;
#endif
}

bool readDocument(std::string_view text, FnRef<bool(Value&)> root)
{
    // One parser per thread keeps its buffers for the next reply, and so does the padded copy of the text. The
    // copy is written once: the text, then zeros for the padding.
    thread_local ondemand::parser parser;
    thread_local PaddedCopy padded;
    const std::size_t room = text.size() + simdjson::SIMDJSON_PADDING;
    if (padded.size < room) {
        padded.bytes = std::make_unique_for_overwrite<char[]>(room);
        padded.size = room;
    }
    // A large reply's copy is not kept once it is read.
    struct Release {
        PaddedCopy& copy;
        ~Release()
        {
            if (copy.size > keptCopy) {
                copy.bytes.reset();
                copy.size = 0;
            }
        }
    } release{padded};
    char* const bytes = padded.bytes.get();
    std::memcpy(bytes, text.data(), text.size());
    std::memset(bytes + text.size(), 0, simdjson::SIMDJSON_PADDING);
    ondemand::document document;
    if (parser.iterate(bytes, text.size(), padded.size).get(document))
        return false;
    ondemand::value value;
    if (document.get_value().get(value))
        return false;
    TextStore texts(text.size());
    Value top(value, bytes + text.size(), &texts);
    if (!root(top))
        return false;
    // Anything after the root value makes the text no JSON.
    return document.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

bool readObject(Value& value, int depth, FnRef<bool(std::string_view, Value&)> each)
{
    if (depth > maxNesting)
        return false;
    ondemand::object object;
    if (value.v.get_object().get(object))
        return false;
    for (auto item : object) {
        ondemand::field field;
        if (std::move(item).get(field))
            return false;
        // A key without escapes is its own bytes in the text; only one with escapes is unescaped.
        std::string_view key;
        const char* raw = field.key().raw();
        if (const char* stop = quoteOrEscape(raw); *stop == '"')
            key = std::string_view(raw, static_cast<std::size_t>(stop - raw));
        else if (field.unescaped_key().get(key))
            return false;
        Value member(field.value(), value.end, value.texts);
        if (!each(key, member))
            return false;
    }
    return true;
}

// The raw bytes of a key (from after its opening quote) are `key` closed by a quote; a key of the text that
// is shorter ends before `key` does, and the padding keeps the look inside the copy.
bool rawKeyIs(const char* raw, const TableKey& key)
{
    const std::size_t size = key.text.size();
#if defined(__SSE2__)
    if (size < TableKey::width) {
        // The key and its quote against the text's bytes, sixteen at a time; the bytes after the quote are not
        // looked at.
        const auto equal = [](const char* a, const char* b) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(a)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)))));
        };
        const std::uint32_t same = equal(raw, key.quoted.data()) | equal(raw + 16, key.quoted.data() + 16) << 16;
        const std::uint32_t needed = size + 1 == 32 ? ~0u : (1u << (size + 1)) - 1;
        return (same & needed) == needed;
    }
#endif
    return size < simdjson::SIMDJSON_PADDING && std::memcmp(raw, key.text.data(), size) == 0 && raw[size] == '"';
}

bool readFields(Value& value, int depth, std::span<const TableKey> keys, FnRef<bool(std::size_t, Value&)> each)
{
    if (depth > maxNesting)
        return false;
    ondemand::object object;
    if (value.v.get_object().get(object))
        return false;
    // Replies list keys in table order, so the key after the last one found is tried first, on the raw bytes.
    std::size_t next = 0;
    for (auto item : object) {
        ondemand::field field;
        if (std::move(item).get(field))
            return false;
        const char* raw = field.key().raw();
        std::size_t at = keys.size();
        if (next < keys.size() && rawKeyIs(raw, keys[next])) {
            at = next;
        } else {
            std::string_view key;
            if (const char* stop = quoteOrEscape(raw); *stop == '"')
                key = std::string_view(raw, static_cast<std::size_t>(stop - raw));
            else if (field.unescaped_key().get(key))
                return false;
            at = static_cast<std::size_t>(
                std::find_if(keys.begin(), keys.end(), [key](const TableKey& one) { return one.text == key; })
                - keys.begin());
        }
        if (at < keys.size())
            next = at + 1;
        Value member(field.value(), value.end, value.texts);
        if (!each(at, member))
            return false;
    }
    return true;
}

bool readArray(Value& value, int depth, FnRef<bool(Value&)> each)
{
    if (depth > maxNesting)
        return false;
    ondemand::array array;
    if (value.v.get_array().get(array))
        return false;
    for (auto item : array) {
        ondemand::value element;
        if (std::move(item).get(element))
            return false;
        Value wrapped(element, value.end, value.texts);
        if (!each(wrapped))
            return false;
    }
    return true;
}

std::size_t bytesToEnd(Value& value)
{
    return static_cast<std::size_t>(value.end - value.v.raw_json_token().data());
}

bool isNull(Value& value)
{
    bool null = false;
    return !value.v.is_null().get(null) && null;
}

namespace {

// A text's bytes: where they stand in the padded copy when they hold no escape (`inCopy`), else unescaped by the
// parser into its own buffer.
bool readTextBytes(Value& value, std::string_view& out, bool& inCopy)
{
    const std::string_view token = value.v.raw_json_token();
    if (!token.empty() && token.front() == '"') {
        const char* const begin = token.data() + 1;
        if (const char* stop = quoteOrEscape(begin); *stop == '"') {
            ondemand::raw_json_string raw;
            if (value.v.get_raw_json_string().get(raw))
                return false;
            out = std::string_view(begin, static_cast<std::size_t>(stop - begin));
            inCopy = true;
            return true;
        }
    }
    inCopy = false;
    return !value.v.get_string().get(out);
}

} // namespace

bool readText(Value& value, std::string_view& out)
{
    bool inCopy = false;
    return readTextBytes(value, out, inCopy);
}

bool readText(Value& value, Text& out)
{
    std::string_view bytes;
    bool inCopy = false;
    if (!readTextBytes(value, bytes, inCopy))
        return false;
    // The padded copy has room after any text in it to read a short text in one load.
    if (inCopy)
        value.texts->writePadded(out, bytes);
    else
        value.texts->write(out, bytes);
    return true;
}

bool readInteger(Value& value, std::int64_t& out)
{
    return !value.v.get_int64().get(out);
}

bool readReal(Value& value, double& out)
{
    return !value.v.get_double().get(out);
}

bool readFlag(Value& value, bool& out)
{
    return !value.v.get_bool().get(out);
}

namespace {

// A number as the strict coder's parser keeps it: an integer without a sign as unsigned, one with a sign as
// signed, and a fraction, an exponent or an integer past either range as a real.
bool readNumber(Value& value, Json& out)
{
    const std::string_view token = value.v.raw_json_token();
    if (token.empty())
        return false;
    const bool integral = token.find_first_of(".eE") == std::string_view::npos;
    if (integral && token.front() == '-') {
        std::int64_t n = 0;
        if (!value.v.get_int64().get(n)) {
            out = n;
            return true;
        }
    } else if (integral) {
        std::uint64_t n = 0;
        if (!value.v.get_uint64().get(n)) {
            out = n;
            return true;
        }
    }
    double real = 0;
    if (value.v.get_double().get(real))
        return false;
    out = real;
    return true;
}

// Room for more members of an object, four at first. The vector's own growth would copy every member, value and
// all (a member's key is const, so the member cannot be moved without the risk of a throw); here the keys are
// copied and the values moved.
void grow(Json::object_t& members)
{
    Json::object_t grown;
    grown.reserve(std::max<std::size_t>(4, members.size() * 2));
    for (auto& member : members)
        grown.emplace_back(member.first, std::move(member.second));
    members.swap(grown);
}

} // namespace

bool readJson(Value& value, int depth, Json& out)
{
    ondemand::json_type type;
    if (value.v.type().get(type))
        return false;
    switch (type) {
    case ondemand::json_type::object: {
        // Members are read in their places; a repeated key keeps its place and takes the last value.
        out = Json::object();
        auto& members = out.get_ref<Json::object_t&>();
        return readObject(value, depth, [&members, depth](std::string_view key, Value& member) {
            const auto it
                = std::find_if(members.begin(), members.end(), [key](const auto& one) { return one.first == key; });
            if (it != members.end())
                return readJson(member, depth + 1, it->second);
            if (members.size() == members.capacity())
                grow(members);
            return readJson(member, depth + 1, members.emplace_back(std::string(key), nullptr).second);
        });
    }
    case ondemand::json_type::array: {
        out = Json::array();
        auto& elements = out.get_ref<Json::array_t&>();
        return readArray(value, depth,
            [&elements, depth](Value& element) { return readJson(element, depth + 1, elements.emplace_back()); });
    }
    case ondemand::json_type::number:
        return readNumber(value, out);
    case ondemand::json_type::string: {
        std::string_view text;
        if (!readText(value, text))
            return false;
        out = std::string(text);
        return true;
    }
    case ondemand::json_type::boolean: {
        bool flag = false;
        if (!readFlag(value, flag))
            return false;
        out = flag;
        return true;
    }
    case ondemand::json_type::null:
        out = nullptr;
        return isNull(value);
    }
    return false;
}

bool skip(Value& value, int depth)
{
    ondemand::json_type type;
    if (value.v.type().get(type))
        return false;
    switch (type) {
    case ondemand::json_type::object:
        return readObject(value, depth, [depth](std::string_view, Value& member) { return skip(member, depth + 1); });
    case ondemand::json_type::array:
        return readArray(value, depth, [depth](Value& element) { return skip(element, depth + 1); });
    case ondemand::json_type::number: {
        double real = 0;
        return !value.v.get_double().get(real);
    }
    case ondemand::json_type::string: {
        std::string_view text;
        return readText(value, text);
    }
    case ondemand::json_type::boolean: {
        bool flag = false;
        return readFlag(value, flag);
    }
    case ondemand::json_type::null:
        return isNull(value);
    }
    return false;
}

} // namespace mivora::reader

#else

namespace mivora::reader {

// Without the fast parser every text goes to the strict coder.
class Value { };

bool available()
{
    return false;
}
bool readDocument(std::string_view, FnRef<bool(Value&)>)
{
    return false;
}
bool readObject(Value&, int, FnRef<bool(std::string_view, Value&)>)
{
    return false;
}
bool readArray(Value&, int, FnRef<bool(Value&)>)
{
    return false;
}
bool readFields(Value&, int, std::span<const TableKey>, FnRef<bool(std::size_t, Value&)>)
{
    return false;
}
std::size_t bytesToEnd(Value&)
{
    return 0;
}
bool isNull(Value&)
{
    return false;
}
bool readText(Value&, std::string_view&)
{
    return false;
}
bool readText(Value&, Text&)
{
    return false;
}
bool readInteger(Value&, std::int64_t&)
{
    return false;
}
bool readReal(Value&, double&)
{
    return false;
}
bool readFlag(Value&, bool&)
{
    return false;
}
bool readJson(Value&, int, Json&)
{
    return false;
}
bool skip(Value&, int)
{
    return false;
}

} // namespace mivora::reader

#endif
