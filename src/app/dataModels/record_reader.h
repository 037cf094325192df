#pragma once

// The fast reader: reply text straight into records in one pass, by the same `fields` tables as the strict
// coder, without a parse tree in between. It accepts only what the strict coder accepts and gives the same
// records; on anything else (bad text, a wrong kind, a missing key, nesting past the limit) it gives nothing,
// and the caller asks the strict coder, whose verdict and error stand. The document itself is read in
// record_reader.cpp; a build without the fast parser reads nothing here and every text takes the strict coder.

#include "record_coding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace mivora::reader {

// A call to a callable owned by the caller, without a copy or an allocation.
template <class Signature> class FnRef;

template <class Ret, class... Args> class FnRef<Ret(Args...)> {
public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FnRef> && std::is_invocable_r_v<Ret, F&, Args...>)
        FnRef(F&& f) // NOLINT: a callable converts implicitly
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f))))
        , call_([](void* object, Args... args) -> Ret {
            return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
        })
    {
    }
    Ret operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    Ret (*call_)(void*, Args...);
};

// The deepest nesting of lists and objects read, as the strict coder allows.
inline constexpr int maxNesting = 256;

// One value of the document being read; only valid inside the callback that hands it out.
class Value;

// The document is read by this build (false: every text goes to the strict coder).
bool available();

// Each returns false for anything the strict coder could refuse; a value is read once. `depth` is the nesting
// the value has when it is a list or an object (1 for the document's root).
bool readDocument(std::string_view text, FnRef<bool(Value&)> root);
bool readObject(Value& value, int depth, FnRef<bool(std::string_view key, Value& member)> each);
bool readArray(Value& value, int depth, FnRef<bool(Value& element)> each);
// A key of a record's table, and its bytes as they stand in a text: the key, its closing quote, then zeros to
// the width compared at once (a longer key is compared byte by byte).
struct TableKey {
    static constexpr std::size_t width = 32;
    constexpr explicit TableKey(std::string_view key)
        : text(key)
    {
        if (key.size() < width) {
            for (std::size_t i = 0; i < key.size(); ++i)
                quoted[i] = key[i];
            quoted[key.size()] = '"';
        }
    }
    std::string_view text;
    std::array<char, width> quoted{};
};
// An object's members by a table of keys (none holding an escape): `each` is given the index of the table key
// a member's key equals, or keys.size() for a key the table does not name.
bool readFields(
    Value& value, int depth, std::span<const TableKey> keys, FnRef<bool(std::size_t at, Value& member)> each);
// The bytes from where a value starts to the end of the document.
std::size_t bytesToEnd(Value& value);
bool isNull(Value& value);
bool readText(Value& value, std::string_view& out); // valid until the document is done
// A text kept past the document: short ones in place, long ones in the document's shared blocks.
bool readText(Value& value, Text& out);
bool readInteger(Value& value, std::int64_t& out);
bool readReal(Value& value, double& out);
bool readFlag(Value& value, bool& out);
// Any value as the strict coder's parser builds it (same number kinds, the last of repeated keys).
bool readJson(Value& value, int depth, Json& out);
// Reads over a value, checking it as the strict coder's parser would.
bool skip(Value& value, int depth);

template <class T> struct Read {
    // A kind with no reader of its own: read as JSON and handed to its codec.
    static bool read(Value& value, T& out, int depth)
    {
        Json json;
        if (!readJson(value, depth, json))
            return false;
        try {
            out = coding::Codec<T>::decode(json, {}, {});
        } catch (const DecodeError&) {
            return false;
        }
        return true;
    }
};

template <RecordType R> bool readRecord(Value& value, R& out, int depth);

template <> struct Read<std::string> {
    static constexpr bool refusesNull = true;
    static bool read(Value& value, std::string& out, int)
    {
        std::string_view text;
        if (!readText(value, text))
            return false;
        // The member is fresh: a string made to the text's length and moved in costs less than assign's reuse.
        out = std::string(text);
        return true;
    }
};

template <> struct Read<Text> {
    static constexpr bool refusesNull = true;
    static bool read(Value& value, Text& out, int) { return readText(value, out); }
};

template <> struct Read<Secret> {
    static constexpr bool refusesNull = true;
    static bool read(Value& value, Secret& out, int)
    {
        std::string_view text;
        if (!readText(value, text))
            return false;
        out = Secret(std::string(text));
        return true;
    }
};

template <> struct Read<std::int64_t> {
    static constexpr bool refusesNull = true;
    static bool read(Value& value, std::int64_t& out, int) { return readInteger(value, out); }
};

template <> struct Read<double> {
    static constexpr bool refusesNull = true;
    static bool read(Value& value, double& out, int) { return readReal(value, out); }
};

template <> struct Read<bool> {
    static constexpr bool refusesNull = true;
    static bool read(Value& value, bool& out, int) { return readFlag(value, out); }
};

template <> struct Read<DateTime> {
    static constexpr bool refusesNull = true;
    static bool read(Value& value, DateTime& out, int)
    {
        std::string_view text;
        if (!readText(value, text))
            return false;
        auto parsed = DateTime::parseIso(text);
        if (!parsed)
            return false;
        out = *parsed;
        return true;
    }
};

template <> struct Read<std::vector<std::int64_t>> {
    static constexpr bool refusesNull = true;
    static bool read(Value& value, std::vector<std::int64_t>& out, int depth)
    {
        out.clear();
        return readArray(value, depth, [&out](Value& element) {
            std::int64_t n = 0;
            if (!readInteger(element, n))
                return false;
            out.push_back(n);
            return true;
        });
    }
};

template <> struct Read<UntypedList> {
    static bool read(Value& value, UntypedList& out, int depth)
    {
        return readJson(value, depth, out.value) && out.value.is_array();
    }
};

template <> struct Read<UntypedMap> {
    static bool read(Value& value, UntypedMap& out, int depth)
    {
        return readJson(value, depth, out.value) && out.value.is_object();
    }
};

template <> struct Read<UntypedValue> {
    static bool read(Value& value, UntypedValue& out, int depth) { return readJson(value, depth, out.value); }
};

template <RecordType R> struct Read<R> {
    static constexpr bool refusesNull = true;
    static bool read(Value& value, R& out, int depth) { return readRecord(value, out, depth); }
};

// Room for the records of a list, guessed once its first record is read from the bytes that record took, with a
// sixteenth over for records somewhat shorter; whatever the first record was, never room whose records would
// take more than four times the bytes left in the text.
template <class R> std::size_t roomAfterFirst(std::size_t firstBytes, std::size_t bytesLeft)
{
    firstBytes = std::max<std::size_t>(firstBytes, 1);
    const std::size_t guess = bytesLeft / firstBytes + bytesLeft / (16 * firstBytes) + 1;
    return 1 + std::min(guess, bytesLeft * 4 / sizeof(R) + 1);
}

template <RecordType R> struct Read<std::vector<R>> {
    static constexpr bool refusesNull = true;
    static bool read(Value& value, std::vector<R>& out, int depth)
    {
        // Records are large: each is read in its place, and once the first is read room is made for the rest,
        // so that few are ever moved. Counting the list first would read it twice.
        out.clear();
        std::size_t firstAt = 0;
        return readArray(value, depth, [&out, &firstAt, depth](Value& element) {
            if (out.size() < 2) {
                const std::size_t left = bytesToEnd(element);
                if (out.empty())
                    firstAt = left;
                else
                    out.reserve(roomAfterFirst<R>(firstAt - left, left));
            }
            return readRecord(element, out.emplace_back(), depth + 1);
        });
    }
};

template <class T> struct Read<std::optional<T>> {
    static bool read(Value& value, std::optional<T>& out, int depth)
    {
        if (isNull(value)) {
            out.reset();
            return true;
        }
        // Read in its place: a failed read fails the whole text, so a half-read value is never seen.
        return Read<T>::read(value, out.emplace(), depth);
    }
};

// The reader of `T` fails on a null (a text, number, flag, record or list read as its kind).
template <class T> inline constexpr bool refusesNull = requires { requires Read<T>::refusesNull; };

namespace detail {

template <class R>
inline constexpr std::size_t fieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(R::fields)>>;

template <class R, std::size_t I>
using MemberAt = std::remove_cvref_t<decltype(std::declval<R&>().*(std::get<I>(R::fields).member))>;

template <class R, std::size_t I> bool readMember(Value& value, R& out, int depth)
{
    using M = MemberAt<R, I>;
    // A null where a value is required is refused; most readers refuse it by reading their own kind.
    if constexpr (!coding::acceptsMissing<M> && !refusesNull<M>) {
        if (isNull(value))
            return false;
    }
    return Read<M>::read(value, out.*(std::get<I>(R::fields).member), depth);
}

template <class R> struct Table {
    using Reader = bool (*)(Value&, R&, int);
    std::array<TableKey, fieldCount<R>> keys;
    std::array<Reader, fieldCount<R>> readers;
    std::array<bool, fieldCount<R>> required;
};

template <class R> constexpr Table<R> tableOf()
{
    return []<std::size_t... I>(std::index_sequence<I...>)
    {
        return Table<R>{
            {TableKey(std::get<I>(R::fields).key)...}, {&readMember<R, I>...}, {!coding::acceptsMissing<MemberAt<R, I>>...}};
    }
    (std::make_index_sequence<fieldCount<R>>{});
}

} // namespace detail

// One record from an object, by its field table. A key the table does not name is read over; of a repeated
// key the last value stands, as in the strict coder's parse, but every value must be of the field's kind (a bad
// earlier value, which the strict coder never looks at, leaves the text to the strict coder).
template <RecordType R> bool readRecord(Value& value, R& out, int depth)
{
    static constexpr detail::Table<R> table = detail::tableOf<R>();
    constexpr std::size_t count = detail::fieldCount<R>;
    std::array<bool, count> seen{};
    const bool read = readFields(value, depth, table.keys, [&](std::size_t at, Value& member) {
        if (at == count)
            return skip(member, depth + 1);
        seen[at] = true;
        return table.readers[at](member, out, depth + 1);
    });
    if (!read)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!seen[i] && table.required[i])
            return false;
    return true;
}

// The JSON text of an array to a list of records; nothing when the strict coder must judge the text.
template <RecordType R> std::optional<std::vector<R>> tryDecodeList(std::string_view text)
{
    std::vector<R> out;
    const bool read = readDocument(text, [&out](Value& root) { return Read<std::vector<R>>::read(root, out, 1); });
    if (!read)
        return std::nullopt;
    return out;
}

// The JSON text of one object to a record; nothing when the strict coder must judge the text.
template <RecordType R> std::optional<R> tryDecodeOne(std::string_view text)
{
    R out{};
    const bool read = readDocument(text, [&out](Value& root) { return readRecord(root, out, 1); });
    if (!read)
        return std::nullopt;
    return out;
}

} // namespace mivora::reader

namespace mivora {

// The top-level decoders: the fast reader, and the strict coder for every text it does not take.
template <RecordType R> std::vector<R> decodeList(std::string_view text)
{
    if (auto read = reader::tryDecodeList<R>(text))
        return std::move(*read);
    return decodeListStrict<R>(text);
}

template <RecordType R> R decodeOne(std::string_view text)
{
    if (auto read = reader::tryDecodeOne<R>(text))
        return std::move(*read);
    return decodeOneStrict<R>(text);
}

} // namespace mivora
