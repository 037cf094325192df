// Small helpers the register's files share for building and reading the JSON they send and get.
#pragma once

#include "record_coding.h"

#include <QString>

#include <string>

namespace register_enquiry::detail {

inline std::string str(const QString& text)
{
    return text.toStdString();
}

// The value under a key of an object, or null.
inline mivora::Json member(const mivora::Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? mivora::Json() : *it;
}

} // namespace register_enquiry::detail
