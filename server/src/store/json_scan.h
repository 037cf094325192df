#pragma once

#include "query/query.h"

#include <string_view>
#include <vector>

namespace mivora::server {

// Top-level values of a stored text, read without parsing the rest (json_scan.cpp).
bool topValues(std::string_view text, const std::vector<std::string_view>& keys, std::vector<std::string_view>& raw);
Cell cellOfRaw(std::string_view raw);

} // namespace mivora::server
