#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

namespace mivora::server {

using Json = nlohmann::ordered_json;

// Deepest nesting of objects and lists accepted in a request body.
inline constexpr int kMaxJsonDepth = 48;

// A request body: a JSON object, at most kMaxJsonDepth deep. Anything else is a 400 ValidationError.
Json parseRequestObject(const QByteArray& body);

// True when the text nests objects and lists no deeper than maxDepth (strings are skipped).
bool nestingWithin(std::string_view text, int maxDepth);

// Compact UTF-8 text of a value; invalid UTF-8 in stored strings is replaced, never thrown.
std::string dumpJson(const Json& value);

// Appends the compact text of a value, or of a text as a JSON string, to `out` (the page writers' path:
// no intermediate tree).
void appendJson(std::string& out, const Json& value);
void appendJsonString(std::string& out, std::string_view text);

// The member of an object, or nullptr when absent or when `object` is no object.
const Json* memberOf(const Json& object, std::string_view key);

// A text member, or the fallback when absent or of another kind.
std::string textMember(const Json& object, std::string_view key, const std::string& fallback = {});

inline QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toStdString(const QString& text)
{
    return text.toStdString();
}

} // namespace mivora::server
