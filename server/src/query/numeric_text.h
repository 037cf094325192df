#pragma once

#include <string>

namespace mivora::server {

// A number written as a text ("300", "2.5"), as an operand or a paging value may be (values.cpp).
bool isNumericText(const std::string& text, double& value);

} // namespace mivora::server
