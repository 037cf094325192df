#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mivora::server {

// A new record identifier: 24 hex digits, the first eight the given (default: current) time in seconds, then
// a random per-process part and a counter, so identifiers made in one second stay distinct.
std::string newObjectId();
std::string newObjectId(std::int64_t seconds);

// 32 hex digits of the system's random source (128 bits): a name that no other name or identifier tells.
std::string newRandomName();

// 24 lower- or upper-case hex digits.
bool isObjectId(std::string_view text);

} // namespace mivora::server
