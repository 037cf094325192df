#pragma once

// Strict, all-or-nothing coding of records to and from JSON. A record type lists its keys once, in table
// order, as `static constexpr auto fields = std::tuple{field("key", &Record::member), ...};` and derives
// from `Record<Self, "Name">`; decoding, encoding and the view for QML follow from the member types:
//
//   Text (std::string)          text                 std::optional<Text>          optional text
//   std::int64_t                integer              double                       real
//   bool                        flag                 DateTime                     date-time
//   std::optional<DateTime>     optional date-time   R (a record)                 record
//   std::optional<R>            optional record      std::vector<R>               list of records
//   std::vector<std::int64_t>   list of integers     UntypedList                  untyped list
//   UntypedMap                  untyped map          UntypedValue                 untyped value
//   Secret                      text held in memory only: encoded, but never handed to the views

#include "date_time.h"
#include "text.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QVariant>

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace mivora {

using Json = nlohmann::ordered_json;

// Raised by every failed decode; names the record and the key (or "<text>" for a reply that is no JSON).
class DecodeError : public std::runtime_error {
public:
    DecodeError(std::string record, std::string key, const std::string& reason)
        : std::runtime_error(record + "." + key + ": " + reason), record_(std::move(record)), key_(std::move(key))
    {
    }
    const std::string& record() const { return record_; }
    const std::string& key() const { return key_; }

private:
    std::string record_;
    std::string key_;
};

struct UntypedList {
    Json value = Json::array();
    friend bool operator==(const UntypedList&, const UntypedList&) = default;
};
struct UntypedMap {
    Json value = Json::object();
    friend bool operator==(const UntypedMap&, const UntypedMap&) = default;
};
struct UntypedValue {
    Json value;
    friend bool operator==(const UntypedValue&, const UntypedValue&) = default;
};

// Text that must never reach a view, a log or a file of ours: only `reveal()` gives it out.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string value) : value_(std::move(value)) {}
    const std::string& reveal() const { return value_; }
    friend bool operator==(const Secret&, const Secret&) = default;

private:
    std::string value_;
};

// Compile-time record name for the error texts.
template <std::size_t N>
struct RecordName {
    constexpr RecordName(const char (&text)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            chars[i] = text[i];
    }
    char chars[N]{};
    constexpr std::string_view view() const { return {chars, N - 1}; }
};

template <class R, class M>
struct FieldDef {
    std::string_view key;
    M R::*member;
};

template <class R, class M>
constexpr FieldDef<R, M> field(std::string_view key, M R::*member)
{
    return {key, member};
}

template <class T>
concept RecordType = requires(const T& r, const Json& j) {
    { T::fromJson(j) } -> std::same_as<T>;
    { r.toJson() } -> std::same_as<Json>;
    T::fields;
};

QVariant jsonToVariant(const Json& value);

namespace coding {

[[noreturn]] inline void fail(std::string_view record, std::string_view key, const std::string& reason)
{
    throw DecodeError(std::string(record), std::string(key), reason);
}

template <class T>
struct Codec;

template <>
struct Codec<std::string> {
    static std::string decode(const Json& v, std::string_view rec, std::string_view key)
    {
        if (!v.is_string())
            fail(rec, key, "expected text");
        return v.get<std::string>();
    }
    static Json encode(const std::string& v) { return v; }
    static QVariant view(const std::string& v) { return QString::fromStdString(v); }
};

template <>
struct Codec<Text> {
    static Text decode(const Json& v, std::string_view rec, std::string_view key)
    {
        if (!v.is_string())
            fail(rec, key, "expected text");
        return Text(v.get_ref<const std::string&>());
    }
    static Json encode(const Text& v) { return std::string(v.view()); }
    static QVariant view(const Text& v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); }
};

template <>
struct Codec<Secret> {
    static Secret decode(const Json& v, std::string_view rec, std::string_view key)
    {
        return Secret(Codec<std::string>::decode(v, rec, key));
    }
    static Json encode(const Secret& v) { return v.reveal(); }
};

template <>
struct Codec<std::int64_t> {
    static std::int64_t decode(const Json& v, std::string_view rec, std::string_view key)
    {
        // A number above the signed range is still an integer on the wire, but not one we can hold; the
        // library counts unsigned numbers as integers too, so they are checked first.
        if (v.is_number_unsigned()) {
            if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                fail(rec, key, "integer out of range");
            return static_cast<std::int64_t>(v.get<std::uint64_t>());
        }
        if (v.is_number_integer())
            return v.get<std::int64_t>();
        fail(rec, key, "expected integer");
    }
    static Json encode(std::int64_t v) { return v; }
    static QVariant view(std::int64_t v) { return QVariant::fromValue<qint64>(v); }
};

template <>
struct Codec<double> {
    static double decode(const Json& v, std::string_view rec, std::string_view key)
    {
        if (!v.is_number())
            fail(rec, key, "expected number");
        return v.get<double>();
    }
    static Json encode(double v) { return v; }
    static QVariant view(double v) { return v; }
};

template <>
struct Codec<bool> {
    static bool decode(const Json& v, std::string_view rec, std::string_view key)
    {
        if (!v.is_boolean())
            fail(rec, key, "expected true or false");
        return v.get<bool>();
    }
    static Json encode(bool v) { return v; }
    static QVariant view(bool v) { return v; }
};

template <>
struct Codec<DateTime> {
    static DateTime decode(const Json& v, std::string_view rec, std::string_view key)
    {
        if (!v.is_string())
            fail(rec, key, "expected date-time text");
        auto parsed = DateTime::parseIso(v.get_ref<const std::string&>());
        if (!parsed)
            fail(rec, key, "not an ISO-8601 date-time");
        return *parsed;
    }
    static Json encode(const DateTime& v) { return v.toIso(); }
    static QVariant view(const DateTime& v) { return v.toQDateTime(); }
};

template <>
struct Codec<std::vector<std::int64_t>> {
    static std::vector<std::int64_t> decode(const Json& v, std::string_view rec, std::string_view key)
    {
        if (!v.is_array())
            fail(rec, key, "expected list of integers");
        std::vector<std::int64_t> out;
        out.reserve(v.size());
        for (const auto& e : v)
            out.push_back(Codec<std::int64_t>::decode(e, rec, key));
        return out;
    }
    static Json encode(const std::vector<std::int64_t>& v) { return Json(v); }
    static QVariant view(const std::vector<std::int64_t>& v)
    {
        QVariantList out;
        out.reserve(static_cast<qsizetype>(v.size()));
        for (auto e : v)
            out.push_back(QVariant::fromValue<qint64>(e));
        return out;
    }
};

template <>
struct Codec<UntypedList> {
    static UntypedList decode(const Json& v, std::string_view rec, std::string_view key)
    {
        if (!v.is_array())
            fail(rec, key, "expected list");
        return {v};
    }
    static Json encode(const UntypedList& v) { return v.value; }
    static QVariant view(const UntypedList& v) { return jsonToVariant(v.value); }
};

template <>
struct Codec<UntypedMap> {
    static UntypedMap decode(const Json& v, std::string_view rec, std::string_view key)
    {
        if (!v.is_object())
            fail(rec, key, "expected object");
        return {v};
    }
    static Json encode(const UntypedMap& v) { return v.value; }
    static QVariant view(const UntypedMap& v) { return jsonToVariant(v.value); }
};

template <>
struct Codec<UntypedValue> {
    static UntypedValue decode(const Json& v, std::string_view, std::string_view) { return {v}; }
    static Json encode(const UntypedValue& v) { return v.value; }
    static QVariant view(const UntypedValue& v) { return jsonToVariant(v.value); }
};

template <RecordType R>
struct Codec<R> {
    static R decode(const Json& v, std::string_view rec, std::string_view key)
    {
        if (!v.is_object())
            fail(rec, key, "expected object");
        return R::fromJson(v);
    }
    static Json encode(const R& v) { return v.toJson(); }
    static QVariant view(const R& v) { return v.toVariantMap(); }
};

template <RecordType R>
struct Codec<std::vector<R>> {
    static std::vector<R> decode(const Json& v, std::string_view rec, std::string_view key)
    {
        if (!v.is_array())
            fail(rec, key, "expected list of objects");
        std::vector<R> out;
        out.reserve(v.size());
        for (const auto& e : v)
            out.push_back(Codec<R>::decode(e, rec, key));
        return out;
    }
    static Json encode(const std::vector<R>& v)
    {
        Json out = Json::array();
        for (const auto& e : v)
            out.push_back(e.toJson());
        return out;
    }
    static QVariant view(const std::vector<R>& v)
    {
        QVariantList out;
        out.reserve(static_cast<qsizetype>(v.size()));
        for (const auto& e : v)
            out.push_back(e.toVariantMap());
        return out;
    }
};

// Optional kinds: null or a missing key give an absent value, written back as null.
template <class T>
struct Codec<std::optional<T>> {
    static std::optional<T> decode(const Json& v, std::string_view rec, std::string_view key)
    {
        if (v.is_null())
            return std::nullopt;
        return Codec<T>::decode(v, rec, key);
    }
    static Json encode(const std::optional<T>& v) { return v ? Codec<T>::encode(*v) : Json(nullptr); }
    static QVariant view(const std::optional<T>& v) { return v ? Codec<T>::view(*v) : QVariant(); }
};

template <class T>
inline constexpr bool acceptsMissing = false;
template <class T>
inline constexpr bool acceptsMissing<std::optional<T>> = true;
template <>
inline constexpr bool acceptsMissing<UntypedValue> = true;

template <class T>
concept Viewable = requires(const T& v) { Codec<T>::view(v); };

} // namespace coding

// Base of every record: `Self::fromJson`, `toJson` and `toVariantMap` from `Self::fields`.
template <class Self, RecordName Name>
struct Record {
    static constexpr std::string_view recordName() { return Name.view(); }

    // The base holds nothing; it is here so that a record's defaulted `operator==` is not deleted.
    friend bool operator==(const Record&, const Record&) = default;

    static Self fromJson(const Json& object)
    {
        if (!object.is_object())
            coding::fail(Name.view(), "<record>", "expected object");
        Self out{};
        // Replies list keys in table order, so each lookup first tries the key after the last one found.
        Json::const_iterator next = object.cbegin();
        std::apply([&](const auto&... f) { (readField(object, out, f, next), ...); }, Self::fields);
        return out;
    }

    Json toJson() const
    {
        Json out = Json::object();
        const auto& self = static_cast<const Self&>(*this);
        std::apply(
            [&](const auto&... f) {
                ((out[std::string(f.key)] = coding::Codec<std::remove_cvref_t<decltype(self.*(f.member))>>::encode(
                      self.*(f.member))),
                 ...);
            },
            Self::fields);
        return out;
    }

    // The record as QML sees it; secrets are left out.
    QVariantMap toVariantMap() const
    {
        QVariantMap out;
        const auto& self = static_cast<const Self&>(*this);
        const auto& keys = viewKeys();
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (
                [&] {
                    const auto& f = std::get<I>(Self::fields);
                    using M = std::remove_cvref_t<decltype(self.*(f.member))>;
                    if constexpr (coding::Viewable<M>)
                        out.insert(keys[I], coding::Codec<M>::view(self.*(f.member)));
                }(),
                ...);
        }(std::make_index_sequence<fieldCount()>{});
        return out;
    }

private:
    static constexpr std::size_t fieldCount() { return std::tuple_size_v<std::remove_cvref_t<decltype(Self::fields)>>; }

    // The keys as QML sees them, converted once; copies share the text.
    static const auto& viewKeys()
    {
        static const auto keys = std::apply(
            [](const auto&... f) {
                return std::array<QString, fieldCount()>{
                    QString::fromUtf8(f.key.data(), static_cast<qsizetype>(f.key.size()))...};
            },
            Self::fields);
        return keys;
    }

    template <class F>
    static void readField(const Json& object, Self& out, const F& f, Json::const_iterator& next)
    {
        using M = std::remove_cvref_t<decltype(out.*(f.member))>;
        // Keys are unique in a parsed object, so a match at `next` is the one `find` would give.
        const auto it = next != object.cend() && next.key() == f.key ? next : object.find(f.key);
        if (it != object.cend())
            next = std::next(it);
        if (it == object.end()) {
            if constexpr (coding::acceptsMissing<M>) {
                out.*(f.member) = M{};
                return;
            } else {
                coding::fail(Name.view(), f.key, "missing");
            }
        } else {
            if constexpr (!coding::acceptsMissing<M>) {
                if (it->is_null())
                    coding::fail(Name.view(), f.key, "null");
            }
            out.*(f.member) = coding::Codec<M>::decode(*it, Name.view(), f.key);
        }
    }
};

// The strict coder's top-level decoders: the JSON text of an array to a list of records, and of one object to
// one record, through a parse tree. `decodeList` and `decodeOne` (record_reader.h) read without one first.
Json parseReplyText(std::string_view text, std::string_view record);

template <RecordType R>
std::vector<R> decodeListStrict(std::string_view text)
{
    const Json parsed = parseReplyText(text, R::recordName());
    if (!parsed.is_array())
        coding::fail(R::recordName(), "<list>", "expected array");
    std::vector<R> out;
    out.reserve(parsed.size());
    for (const auto& element : parsed) {
        if (!element.is_object())
            coding::fail(R::recordName(), "<list>", "element is not an object");
        out.push_back(R::fromJson(element));
    }
    return out;
}

template <RecordType R>
R decodeOneStrict(std::string_view text)
{
    const Json parsed = parseReplyText(text, R::recordName());
    if (!parsed.is_object())
        coding::fail(R::recordName(), "<record>", "expected object");
    return R::fromJson(parsed);
}

} // namespace mivora

#include "record_reader.h"
